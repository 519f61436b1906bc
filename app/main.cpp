#include "app/tform1.h"
#include "session/device_session.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[])
{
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
