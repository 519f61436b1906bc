#pragma once
// Simulators for the tests that run inside the virtual LAN: the test process itself runs in the
// tool namespace and starts them in the LAN namespaces beside it. The sockets in those
// namespaces are the test kit's (lan_namespace.h).

#include "lan_namespace.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace nimbrel::testing {

// nimbrel-devsim running in a LAN namespace until destroyed.
class Simulator {
public:
    Simulator(int lan, const QStringList& arguments);
    // In a namespace named by the virtual LAN's variable (NIMBREL_ROUTED_NS: behind the router).
    Simulator(const char* namespaceVariable, const QStringList& arguments);
    ~Simulator();
    // Waits for a line of its output that contains the text.
    bool waitForLine(const QString& text, int timeoutMs = 10000);
    QString output() const { return output_; }

private:
    void start(const QString& ns, const QStringList& arguments);

    QProcess process_;
    QString output_;
};

// What a program of the build did when run.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A program of the build named by the virtual LAN's variable (NIMBREL_CLI...), run in this (the
// tool) namespace, bounded in time, with NIMBREL_ADMIN_PASSWORD set to adminPassword (a null
// string: not set) and the input on its standard input.
Run runProgram(const char* variable, const QStringList& arguments, const QByteArray& input = {},
               const QString& adminPassword = QStringLiteral("1234"));

// Writes the simulator's device file (--config) into dir; returns its path.
QString writeDeviceFile(const QTemporaryDir& dir, const QByteArray& json);

} // namespace nimbrel::testing
