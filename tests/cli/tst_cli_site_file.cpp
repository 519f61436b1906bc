// The site document of nimbrel-cli: written key by key in a fixed order, and read back from
// anywhere, checked whole, with a message naming the file, the device and the field for each
// way a file can be damaged. The expected documents are written out here by hand.

#include "cli/site_file.h"
#include "test_console.h"

#include <QTest>

using namespace nimbrel;
using namespace nimbrel::cli;

namespace {

// Two devices as search and get --all --with-secrets print them: a QUORIX client, and a device
// with older firmware whose settings cannot be read.
const QByteArray kSite = R"({
  "format": "nimbrel-site",
  "version": 1,
  "time": "2025-06-02T09:30:00Z",
  "devices": [
    {
      "address": "10.101.0.1",
      "model": "QUORIX",
      "identifier": "TVX-0001",
      "firmware": "2.4.1",
      "build": "1187",
      "user": "admin",
      "interface": "veth-tool1",
      "other_identifier": "",
      "settings": {
        "w_ap": "no",
        "w_ssid": "Caf\u00e9 Office",
        "w_enc": "wpa",
        "w_pass": "office-key",
        "w_dhcp": "no",
        "w_ip": "10.1.0.5",
        "w_mask": "255.255.0.0",
        "w_gw": "10.1.0.1",
        "eth_dhcp": "no",
        "eth_ip": "172.16.0.5",
        "eth_mask": "255.255.255.0",
        "eth_gw": "172.16.0.1"
      }
    },
    {
      "address": "10.101.0.6",
      "model": "",
      "identifier": "",
      "firmware": "",
      "build": "",
      "user": "",
      "interface": "veth-tool1",
      "other_identifier": "",
      "settings": null,
      "note": "Older firmware: cannot be read"
    }
  ]
}
)";

// Builds the record that the first device of kSite must read back as, and that site() writes out.
// Its twelve read_settings values line up in order with the keys of the "settings" object, from
// w_ap to eth_gw, so reordering either side breaks both the writing and the reading tests.
WebServer quorix()
{
    WebServer r;
    r.ip = "10.101.0.1";
    r.model = "QUORIX";
    r.identifier = "TVX-0001";
    r.firmware = "2.4.1";
    r.build = "1187";
    r.user = "admin";
    // As the device gave them: Latin-1 bytes.
    r.read_settings = {"no", "Caf\xe9 Office", "wpa",           "office-key",
                       "no", "10.1.0.5",       "255.255.0.0",   "10.1.0.1",
                       "no", "172.16.0.5",     "255.255.255.0", "172.16.0.1"};
    return r;
}

// Builds the document that must serialise to exactly kSite. The device passed true comes out with
// its twelve settings. The one passed false comes out with null settings, empty texts and the
// note.
SiteDocument site()
{
    // Only the address is set; every other field keeps its default, which kSite expects as empty
    // strings.
    WebServer older;
    older.ip = "10.101.0.6";
    return {testing::fixedTime(),
            {site_device(quorix(), "veth-tool1", true, {}),
             site_device(older, "veth-tool1", false, "Older firmware: cannot be read")}};
}

QByteArray withoutLine(QByteArray text, const QByteArray& line)
{
    // Removes one whole line with its newline. The line must match exactly, indentation and
    // trailing comma included, or the text comes back unchanged.
    return text.replace(line + "\n", "");
}

} // namespace

// QTest runs the private slots in declaration order, and runs damaged once for each row that
// damaged_data adds.
class CliSiteFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void written_keyByKeyInOrder();
    void withoutSecrets_noPassword();
    void readBack_everyField();
    void anotherVersionsAdditions_ignored();
    void damaged_data();
    void damaged();
};

void CliSiteFileTest::written_keyByKeyInOrder()
{
    // The UTF-8 of the Latin-1 é, as a JSON writer leaves it: unescaped.
    QByteArray expected = kSite;
    // kSite spells é as a JSON escape, while the writer emits its two UTF-8 bytes, so the expected
    // text is rewritten before the byte-for-byte comparison.
    expected.replace("\\u00e9", "\xc3\xa9");
    // The whole output is compared, so key order, indentation and the final newline all count.
    QCOMPARE(QByteArray::fromStdString(site_json(site(), true)), expected);
}

void CliSiteFileTest::withoutSecrets_noPassword()
{
    // The removed line carries its own trailing comma, and w_pass is not the last key, so what
    // remains is still well-formed JSON.
    QByteArray expected = withoutLine(kSite, "        \"w_pass\": \"office-key\",");
    expected.replace("\\u00e9", "\xc3\xa9");
    const QByteArray written = QByteArray::fromStdString(site_json(site(), false));
    QCOMPARE(written, expected);
    // Checks that the password appears nowhere in the output, not just that its key is gone.
    QVERIFY(!written.contains("office-key"));
}

void CliSiteFileTest::readBack_everyField()
{
    // The name given here begins every error message, as the rows of damaged_data show.
    const SiteRead read = read_site_document(kSite, "site.json");
    // An empty error string goes with a set document on success.
    QCOMPARE(read.error, std::string());
    QVERIFY(read.document);
    const SiteDocument& document = *read.document;
    QCOMPARE(document.time, testing::fixedTime());
    QCOMPARE(document.devices.size(), std::size_t(2));
    const SiteDevice& first = document.devices[0];
    QVERIFY(first.has_settings);
    QVERIFY(first.has_password);
    QCOMPARE(first.interface_name, std::string("veth-tool1"));
    const WebServer expected = quorix();
    // kWebServerFields is a table of member pointers. Its first six entries are compared member to
    // member, and entries 6 to 17 against read_settings, so the table must list the settings in
    // read_settings order.
    for (std::size_t k = 0; k < 6; ++k)
        QCOMPARE(first.record.*kWebServerFields[k], expected.*kWebServerFields[k]);
    for (std::size_t k = 0; k < 12; ++k) {
        // Both the member reached through the table and read_settings must hold the single Latin-1
        // byte for é, so reading turns the JSON's UTF-8 back into Latin-1.
        QCOMPARE(first.record.*kWebServerFields[6 + k], expected.read_settings[k]);
        QCOMPARE(first.record.read_settings[k], expected.read_settings[k]);
    }
    const SiteDevice& older = document.devices[1];
    // A null "settings" reads back as has_settings false, and the note is kept.
    QVERIFY(!older.has_settings);
    QCOMPARE(older.record.ip, std::string("10.101.0.6"));
    QCOMPARE(older.note, std::string("Older firmware: cannot be read"));

    // Without secrets: read, and known to hold no password.
    const SiteRead plain =
        read_site_document(withoutLine(kSite, "        \"w_pass\": \"office-key\","), "site.json");
    // A missing w_pass still reads, unlike a missing eth_gw in damaged_data. The device then has
    // settings but has_password is false.
    QVERIFY(plain.document);
    QVERIFY(plain.document->devices[0].has_settings);
    QVERIFY(!plain.document->devices[0].has_password);
}

// Unknown keys at the top level and inside a device are ignored. A time with an offset is taken as
// the same instant: 11:30 at +02:00 is 09:30 UTC.
void CliSiteFileTest::anotherVersionsAdditions_ignored()
{
    QByteArray later = kSite;
    later.replace("\"version\": 1,", "\"version\": 1, \"site\": {\"name\": \"Depot\"},");
    later.replace("\"user\": \"admin\",", "\"user\": \"admin\", \"location\": \"hall 3\",");
    later.replace("2025-06-02T09:30:00Z", "2025-06-02T11:30:00+02:00");
    const SiteRead read = read_site_document(later, "site.json");
    QCOMPARE(read.error, std::string());
    QCOMPARE(read.document->time, testing::fixedTime());
    QCOMPARE(read.document->devices[0].record.user, std::string("admin"));
}

// Each row pairs the bytes with the exact message. A device is named by its 1-based position, and
// by its address in parentheses once that has been read.
void CliSiteFileTest::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // kSite is const, and QByteArray::replace edits in place, so each edit works on a copy.
    const auto edited = [](const QByteArray& from, const QByteArray& to) {
        QByteArray text = kSite;
        return text.replace(from, to);
    };
    // Cut inside the network name, 22 characters into line 17.
    QTest::addRow("cut short") << kSite.left(kSite.indexOf("Caf") + 3)
                               << "site.json: not a whole JSON document: unterminated string at "
                                  "line 17, column 23";
    // Empty input fails as JSON parsing, before any check that it is an object.
    QTest::addRow("empty") << QByteArray()
                           << "site.json: not a whole JSON document: illegal value at line 1, "
                              "column 1";
    QTest::addRow("a list, not an object")
        << QByteArray("[]\n")
        << "site.json: not a Nimbrel site file: the document is not a JSON "
           "object";
    QTest::addRow("another format")
        << edited("nimbrel-site", "nimbrel-results")
        << "site.json: not a Nimbrel site file (\"format\" is not \"nimbrel-site\")";
    // A newer version is refused, and the message gives both numbers.
    QTest::addRow("a later version") << edited("\"version\": 1", "\"version\": 2")
                                     << "site.json: version 2 is newer than this program reads (1)";
    // A version written as text is rejected, even though its digits are right.
    QTest::addRow("version as text") << edited("\"version\": 1", "\"version\": \"1\"")
                                     << "site.json: \"version\" is missing or not a whole number";
    QTest::addRow("no time")
        << withoutLine(kSite, "  \"time\": \"2025-06-02T09:30:00Z\",")
        << "site.json: \"time\" is missing or not a date and time as 2025-06-02T09:30:00Z";
    // In UTC this falls an hour earlier, before year 1, and gets the same message as a missing
    // time.
    QTest::addRow("a time that would not read back")
        << edited("2025-06-02T09:30:00Z", "0001-01-01T00:00:00+01:00")
        << "site.json: \"time\" is missing or not a date and time as 2025-06-02T09:30:00Z";
    // The closing bracket is also rewritten so that the JSON stays valid and the error is about
    // the type.
    QTest::addRow("devices not a list")
        << edited("\"devices\": [", "\"devices\": {\"list\": [").replace("  ]\n}", "  ]}\n}")
        << "site.json: \"devices\" is missing or not a list";
    // Putting 7 before the second device makes it device 2. There is no address to show, so only
    // the position appears.
    QTest::addRow("a device that is a number")
        << edited("    {\n      \"address\": \"10.101.0.6\"", "    7, {\n      \"address\": "
                                                              "\"10.101.0.6\"")
        << "site.json: device 2 is not a JSON object";
    QTest::addRow("no address") << withoutLine(kSite, "      \"address\": \"10.101.0.6\",")
                                << "site.json: device 2: \"address\" is missing";
    QTest::addRow("an address of three numbers")
        << edited("\"address\": \"10.101.0.6\"", "\"address\": \"10.101.6\"")
        << "site.json: device 2: \"address\" is not a device's IPv4 address: '10.101.6'";
    // The JSON escape becomes a real newline in the address, and the message shows it as '?'
    // rather than as a line break.
    QTest::addRow("an address with a line break")
        << edited("\"address\": \"10.101.0.6\"", "\"address\": \"10.101.0.6\\n\"")
        << "site.json: device 2: \"address\" is not a device's IPv4 address: '10.101.0.6?'";
    QTest::addRow("no identifier") << withoutLine(kSite, "      \"identifier\": \"TVX-0001\",")
                                   << "site.json: device 1 (10.101.0.1): \"identifier\" is missing";
    QTest::addRow("model a number") << edited("\"model\": \"QUORIX\"", "\"model\": 7")
                                    << "site.json: device 1 (10.101.0.1): \"model\" is not a text";
    QTest::addRow("a setting a number")
        << edited("\"w_ip\": \"10.1.0.5\"", "\"w_ip\": 10")
        << "site.json: device 1 (10.101.0.1): \"settings.w_ip\" is not a text";
    // The comma after eth_mask must also go, or the parse error would be reported instead of the
    // missing setting.
    QTest::addRow("a setting missing")
        << withoutLine(kSite, "        \"eth_gw\": \"172.16.0.1\"")
               .replace("\"eth_mask\": \"255.255.255.0\",", "\"eth_mask\": \"255.255.255.0\"")
        << "site.json: device 1 (10.101.0.1): \"settings.eth_gw\" is missing";
    // An unknown key inside "settings" is an error, while unknown keys elsewhere are ignored.
    QTest::addRow("a setting misspelt")
        << edited("\"w_ssid\"", "\"w_sid\"")
        << "site.json: device 1 (10.101.0.1): \"settings\" has \"w_sid\", which is not a setting";
    QTest::addRow("settings a text")
        << edited("\"settings\": null", "\"settings\": \"none\"")
        << "site.json: device 2 (10.101.0.6): \"settings\" is neither the twelve settings nor null";
    QTest::addRow("no settings at all")
        << withoutLine(kSite, "      \"settings\": null,")
        << "site.json: device 2 (10.101.0.6): \"settings\" is missing";
    // U+20AC lies above U+00FF, so no single Latin-1 byte holds it.
    QTest::addRow("a character no device sends")
        << edited("Caf\\u00e9", "Caf\\u20ac")
        << "site.json: device 1 (10.101.0.1): \"settings.w_ssid\" has a character beyond "
           "Latin-1, which no device sends";
    // The message names the positions of both devices that share the address.
    QTest::addRow("one address twice")
        << edited("\"address\": \"10.101.0.6\"", "\"address\": \"10.101.0.1\"")
        << "site.json: devices 1 and 2 both have the address 10.101.0.1";
}

void CliSiteFileTest::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // Every row must fail, giving no document and exactly the expected message.
    const SiteRead read = read_site_document(bytes, "site.json");
    QVERIFY(!read.document);
    QCOMPARE(QString::fromStdString(read.error), message);
}

// The test needs a QCoreApplication but no GUI. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(CliSiteFileTest)
#include "tst_cli_site_file.moc"
