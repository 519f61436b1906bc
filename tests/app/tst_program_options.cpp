// The window's program answers --help and --version before it makes a window, and leaves every
// other argument (the toolkit's own) to start the window as before.

#include "app/program_options.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

using namespace nimbrel;

class ProgramOptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
};

void ProgramOptionsTest::answers_data()
{
    // The expected help is read from the file the build names in NIMBREL_WINDOW_HELP, so the
    // program's output is compared byte for byte with that file rather than with a copy kept in
    // the test.
    QFile help(NIMBREL_WINDOW_HELP);
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QByteArray helpText = help.readAll();
    // Without this check, an empty or wrong file would still be compared with the program's
    // output, and the help rows could pass while nothing was printed.
    QVERIFY(helpText.startsWith("NAME\n    nimbrel - "));

    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status"); // -1: the window starts
    QTest::addColumn<QByteArray>("printed");

    QTest::addRow("no arguments: the window") << QStringList{"nimbrel"} << -1 << QByteArray();
    QTest::addRow("the toolkit's own: the window")
        << QStringList{"nimbrel", "-platform", "offscreen"} << -1 << QByteArray();
    QTest::addRow("--help") << QStringList{"nimbrel", "--help"} << 0 << helpText;
    QTest::addRow("-h") << QStringList{"nimbrel", "-h"} << 0 << helpText;
    // Toolkit arguments placed before --help do not hide it: the help is still printed and the
    // status is 0.
    QTest::addRow("--help after the toolkit's")
        << QStringList{"nimbrel", "-platform", "offscreen", "--help"} << 0 << helpText;
    QTest::addRow("--version") << QStringList{"nimbrel", "--version"} << 0
                               << QByteArray("nimbrel " NIMBREL_VERSION "\n");
}

void ProgramOptionsTest::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, printed);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const std::optional<int> answer = answer_help_or_version(arguments, out);
    // An empty optional means the window starts. value_or(-1) folds that case into the status
    // column, and the buffer must then hold nothing at all.
    QCOMPARE(answer.value_or(-1), status);
    QCOMPARE(out.data(), printed);
}

// No widget application is made, since the answers come before any window exists.
QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "tst_program_options.moc"
