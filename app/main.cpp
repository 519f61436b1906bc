#include "app/program_options.h"
#include "app/tform1.h"
#include "session/device_session.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Answered before any window or display is needed.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        if (const auto status = nimbrel::answer_help_or_version(arguments, out))
            return *status;
    }
    QApplication application(argc, argv);
    // Where the few remembered choices (networks searched past a router) are kept.
    QApplication::setOrganizationName(QStringLiteral("Talvonex"));
    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    // The devices found outlive the window: they are made before it and destroyed after it,
    // and so is the session that finds them.
    nimbrel::DeviceRegistry servers;
    nimbrel::DeviceSession session(servers);
    nimbrel::TForm1 Form1(session);
    Form1.show(); // binds the endpoint; a taken port has been reported by now
    if (Form1.startupFailed())
        return EXIT_FAILURE;
    return application.exec();
}
