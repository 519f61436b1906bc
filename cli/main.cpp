#include "cli/cli_main.h"
#include "cli/stdio_console.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    nimbrel::cli::StdioConsole console;
    // Bound exactly as the window binds: nothing on the command line or in the environment
    // changes the address, the port or where searches go.
    return nimbrel::cli::run_cli(QCoreApplication::arguments(), nimbrel::SessionOptions{},
                                 console.console());
}
