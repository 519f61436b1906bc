/*
 * Runs the device simulator, found through the NIMBREL_DEVSIM variable, inside a LAN's network
 * namespace via "ip netns exec", collecting its merged output so that a test can wait for a line,
 * and stops it when destroyed. runProgram runs a program, found through a named variable, to its
 * end with the given standard input and, when one is given, an admin password in its environment.
 */
#include "lan_simulator.h"

#include "test_files.h"
#include "virtual_lan.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace nimbrel::testing {

Simulator::Simulator(int lan, const QStringList& arguments)
{
    start(lanNamespace(lan), arguments);
}

Simulator::Simulator(const char* namespaceVariable, const QStringList& arguments)
{
    start(QString::fromStdString(vlanVariable(namespaceVariable)), arguments);
}

void Simulator::start(const QString& ns, const QStringList& arguments)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Output is appended only as the event loop delivers it, which is why waitForLine spins the
    // loop with qWait.
    QObject::connect(&process_, &QProcess::readyRead, &process_,
                     [this] { output_ += QString::fromLocal8Bit(process_.readAll()); });
    process_.start(
        QStringLiteral("ip"),
        QStringList{"netns", "exec", ns, QString::fromStdString(vlanVariable("NIMBREL_DEVSIM"))} +
            arguments);
}

Simulator::~Simulator()
{
    // A polite stop first; after 3 seconds the process is killed, and the last wait reaps it
    // either way.
    process_.terminate();
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(3000);
}

bool Simulator::waitForLine(const QString& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!output_.contains(text)) {
        // A simulator that has exited ends the wait at once rather than at the deadline.
        if (std::chrono::steady_clock::now() >= deadline ||
            process_.state() == QProcess::NotRunning)
            return output_.contains(text);
        QTest::qWait(10);
    }
    return true;
}

Run runProgram(const char* variable, const QStringList& arguments, const QByteArray& input,
               const QString& adminPassword)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first so that a value in the test's own environment never reaches the program; a
    // null password leaves it unset, while an empty one sets it empty.
    environment.remove(QStringLiteral("NIMBREL_ADMIN_PASSWORD"));
    if (!adminPassword.isNull())
        environment.insert(QStringLiteral("NIMBREL_ADMIN_PASSWORD"), adminPassword);
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(vlanVariable(variable)), arguments);
    // A default Run comes back when the program cannot start or does not finish within 90 seconds.
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    // A crash gives -1 instead of an exit code; both output streams are returned in full.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString writeDeviceFile(const QTemporaryDir& dir, const QByteArray& json)
{
    return writeFile(dir, QStringLiteral("devices.json"), json);
}

} // namespace nimbrel::testing
