/*
 * Table-driven checks of how received texts are classified and how outgoing text is turned into
 * bytes. classify passes each text through kindName and compares the name with the row's; toWire
 * compares to_wire's bytes with the row's. The rows fix the precedence: an announcement beats
 * everything, a settings reply beats verdicts, and Error beats Success. Words are matched
 * case-sensitively, anywhere in the text.
 */
#include "net/protocol.h"

#include <QByteArray>
#include <QTest>

using namespace nimbrel;

namespace {

// What a text is, by name, so a failing comparison reads well: a verdict with its word.
QByteArray kindName(const std::string& text)
{
    // Verdicts are tried only for Other texts, so a verdict word inside an announcement or
    // settings reply never makes it a verdict.
    switch (classify_datagram(text)) {
    case DatagramKind::Announcement:
        return "Announcement";
    case DatagramKind::SettingsReply:
        return "SettingsReply";
    case DatagramKind::Other:
        if (const auto verdict = parse_verdict(text))
            return *verdict == Verdict::Error ? "ErrorVerdict" : "SuccessVerdict";
        return "Ignored";
    }
    // Reached only if classify_datagram returns a value outside the three handled kinds.
    return "unknown";
}

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classify_data();
    void classify();
    void toWire_data();
    void toWire();
};

// Whether a verdict is awaited from its sender is the session's to decide (tests/session); here
// only the words count.
void ProtocolTest::classify_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("kind");

    const QByteArray announcement = "im_QUORIX;QUORIX;ID;1.0;1;u;no;n;wpa;;no;;;;no;;;;";
    const QByteArray reply = "network_response;no;n;wpa;;no;;;;no;;;;";

    QTest::addRow("announcement") << announcement << QByteArray("Announcement");
    QTest::addRow("announcement with verdict and reply words")
        << "Success Error network_response " + announcement << QByteArray("Announcement");
    QTest::addRow("announcement word in the middle")
        << QByteArray("xxim_QUORIXyy") << QByteArray("Announcement");
    QTest::addRow("settings reply") << reply << QByteArray("SettingsReply");
    QTest::addRow("settings reply beats verdicts")
        << reply + "Error;Success;" << QByteArray("SettingsReply");
    QTest::addRow("Error") << QByteArray("Error") << QByteArray("ErrorVerdict");
    QTest::addRow("Success") << QByteArray("Success") << QByteArray("SuccessVerdict");
    // Both words present: parse_verdict yields Error, so "Success, Error" reads as ErrorVerdict.
    QTest::addRow("Error and Success: Error wins")
        << QByteArray("Success, Error") << QByteArray("ErrorVerdict");
    QTest::addRow("verdict word inside text")
        << QByteArray("write_Successful") << QByteArray("SuccessVerdict");
    QTest::addRow("Error inside text")
        << QByteArray("xErrorx Success") << QByteArray("ErrorVerdict");
    // Case counts: "success" and "ERROR" match neither verdict word.
    QTest::addRow("lower-case success") << QByteArray("success") << QByteArray("Ignored");
    QTest::addRow("capital ERROR") << QByteArray("ERROR") << QByteArray("Ignored");
    QTest::addRow("lower-case announcement word")
        << QByteArray("im_quorix;") << QByteArray("Ignored");
    // The program's own outgoing requests are neither announcement, reply nor verdict.
    QTest::addRow("own search") << QByteArray("find_QUORIX") << QByteArray("Ignored");
    QTest::addRow("own settings request") << QByteArray("get_network") << QByteArray("Ignored");
    QTest::addRow("empty text") << QByteArray() << QByteArray("Ignored");
}

void ProtocolTest::classify()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, kind);

    QCOMPARE(kindName(text.toStdString()), kind);
}

void ProtocolTest::toWire_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::addRow("7-bit text unchanged")
        << QByteArray("find_QUORIX ~;\x7f") << QByteArray("find_QUORIX ~;\x7f");
    // Each byte from 0x80 to 0xff becomes one '?'; every byte below 0x80, 0x7f included, passes
    // unchanged.
    QTest::addRow("0x80 and 0xff") << QByteArray("a\x80z\xff") << QByteArray("a?z?");
    // The letter is the two bytes 0xc3 0xa9, so it yields two '?': to_wire works per byte, not per
    // character.
    QTest::addRow("UTF-8 letter: one '?' per byte")
        << QByteArray("Caf\xc3\xa9;") << QByteArray("Caf??;");
    // The explicit length is needed: without it the QByteArray constructor stops at the first zero
    // byte.
    QTest::addRow("zero bytes kept") << QByteArray("a\0b\0", 4) << QByteArray("a\0b\0", 4);
    QTest::addRow("zero beside 8-bit") << QByteArray("\0\xc4\0", 3) << QByteArray("\0?\0", 3);
    QTest::addRow("empty") << QByteArray() << QByteArray();

    QByteArray all;
    QByteArray expected;
    // Expected keeps the 128 values 0 to 0x7f and has '?' for each of the other 128.
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
        expected.append(b < 0x80 ? static_cast<char>(b) : '?');
    }
    QTest::addRow("every byte value") << all << expected;
}

void ProtocolTest::toWire()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(QByteArray::fromStdString(to_wire(text.toStdString())), bytes);
}

// No application object is created, as these checks need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
