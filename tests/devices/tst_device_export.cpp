// The list's exports and its filter test, and the note a registry keeps when two devices answer
// from one address.

#include "devices/device_export.h"
#include "devices/device_registry.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QTest>

using namespace nimbrel;

namespace {

// Identifier, SSID, password and user chosen so that each shows up where it belongs.
std::string announcementOf(const std::string& identifier, const std::string& ssid = "MyNet")
{
    // The text has eighteen ";"-ended parts: a tag, the model, then the identifier third and the
    // SSID eighth, then the Wi-Fi and Ethernet addresses; the flags go out as "YES", "NO", "Yes"
    // and "WPA", and the expected CSV shows them in lowercase.
    return "im_QUORIX;QUORIX;" + identifier + ";2.1.7;118;Admin;YES;" + ssid +
           ";WPA;hunter22;NO;192.168.0.10;255.255.255.0;192.168.0.1;Yes;10.0.0.2;255.0.0.0;"
           "10.0.0.1;";
}

// The file's byte-order mark, then its header row.
const char* const kBomAndHeader =
    "\xEF\xBB\xBF"
    "address,model,identifier,firmware,build,user,access point,SSID,encryption,Wi-Fi DHCP,"
    "Wi-Fi address,Wi-Fi mask,Wi-Fi gateway,Ethernet DHCP,Ethernet address,Ethernet mask,"
    "Ethernet gateway,Found by\r\n";

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// of the same name.
class DeviceExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detailsLine_tabSeparatedFacts();
    void detailsLine_tabsAndLineBreaksInAFieldAreSpaces();
    void csv_headerThenDevicesInListOrder();
    void csv_neverHoldsThePassword();
    void csv_reportsTheSettingsAsLastRead();
    void csv_quotesAndConvertsLatin1();
    void csv_writesAFormulaFromADeviceAsText();
    void csv_deviceWithoutFullAnnouncementHasEmptyFields();
    void matches_data();
    void matches();
    void secondIdentifierOnOneAddress_isNotedOnceRecordUnchanged();
    void sameIdentifierAgain_isKnownAndNotesNothing();
    void incompleteAnnouncementOnListedAddress_notesNothing();
};

// The details line holds six tab-separated facts, address first, then model, identifier, firmware,
// build and user; the network settings are left out and no line break ends it.
void DeviceExportTest::detailsLine_tabSeparatedFacts()
{
    DeviceRegistry servers;
    servers.add_announcement("192.168.1.20", announcementOf("ID-0042"));
    QCOMPARE(QByteArray::fromStdString(device_details_line(servers.at(0))),
             QByteArray("192.168.1.20\tQUORIX\tID-0042\t2.1.7\t118\tAdmin"));
}

void DeviceExportTest::detailsLine_tabsAndLineBreaksInAFieldAreSpaces()
{
    DeviceRegistry servers;
    // Each tab, carriage return and line feed in a field becomes one space, so "\r\n" gives two
    // spaces, and the forged address and model stay inside the identifier's column.
    servers.add_announcement("192.168.1.20", announcementOf("ID\t42\r\n192.168.9.9\tFAKE"));
    QCOMPARE(QByteArray::fromStdString(device_details_line(servers.at(0))),
             QByteArray("192.168.1.20\tQUORIX\tID 42  192.168.9.9 FAKE\t2.1.7\t118\tAdmin"));
}

void DeviceExportTest::csv_headerThenDevicesInListOrder()
{
    DeviceRegistry servers;
    // The .30 device arrives first but is listed after .4 because the registry orders by address
    // value, and the CSV follows that list order rather than arrival.
    servers.add_announcement("192.168.1.30", announcementOf("ID-B"));
    servers.add_announcement("192.168.1.4", announcementOf("ID-A"));
    // find gives the stored record, so setting found_by through it fills the last column of that
    // row; the other row ends with an empty field before its CRLF.
    servers.find("192.168.1.30")->found_by = "eth1";
    const QByteArray expected =
        QByteArray(kBomAndHeader) +
        "192.168.1.4,QUORIX,ID-A,2.1.7,118,Admin,yes,MyNet,wpa,no,192.168.0.10,255.255.255.0,"
        "192.168.0.1,yes,10.0.0.2,255.0.0.0,10.0.0.1,\r\n"
        "192.168.1.30,QUORIX,ID-B,2.1.7,118,Admin,yes,MyNet,wpa,no,192.168.0.10,255.255.255.0,"
        "192.168.0.1,yes,10.0.0.2,255.0.0.0,10.0.0.1,eth1\r\n";
    QCOMPARE(QByteArray::fromStdString(devices_csv(servers)), expected);
}

void DeviceExportTest::csv_neverHoldsThePassword()
{
    DeviceRegistry servers;
    servers.add_announcement("192.168.1.4", announcementOf("ID-A"));
    // No column carries the password, whether it was announced or set on the record afterwards;
    // the third check also keeps any password column out of the header.
    servers.at(0).w_pass = "edited-secret";
    const QByteArray csv = QByteArray::fromStdString(devices_csv(servers));
    QVERIFY(!csv.contains("hunter22"));
    QVERIFY(!csv.contains("edited-secret"));
    QVERIFY(!csv.toLower().contains("password"));
}

void DeviceExportTest::csv_reportsTheSettingsAsLastRead()
{
    DeviceRegistry servers;
    servers.add_announcement("192.168.1.4", announcementOf("ID-A"));
    // An edit not yet sent is not what the device has.
    servers.at(0).w_ssid = "NotSentYet";
    QByteArray csv = QByteArray::fromStdString(devices_csv(servers));
    QVERIFY(csv.contains(",MyNet,"));
    QVERIFY(!csv.contains("NotSentYet"));
    // A settings reply is what the device has now.
    QVERIFY(parse_network_response(servers.at(0), "network_response;no;Hall;open;;yes;;;;no;"
                                                  "10.1.1.5;255.255.0.0;10.1.1.1;"));
    // The reply's twelve values replace the settings, but its fourth value, the empty password,
    // has no column, so the tail shows the other eleven and then the empty found-by field.
    csv = QByteArray::fromStdString(devices_csv(servers));
    QVERIFY(csv.endsWith(",no,Hall,open,yes,,,,no,10.1.1.5,255.255.0.0,10.1.1.1,\r\n"));
}

void DeviceExportTest::csv_quotesAndConvertsLatin1()
{
    DeviceRegistry servers;
    // The SSID arrives in Latin-1 with a comma and double quotes; the expected field is UTF-8,
    // wrapped in double quotes, with each inner quote doubled.
    servers.add_announcement("192.168.1.4", announcementOf("ID-A", "Caf\xE9, \"Bar\""));
    const QByteArray csv = QByteArray::fromStdString(devices_csv(servers));
    QVERIFY(csv.contains(",yes,\"Caf\xC3\xA9, \"\"Bar\"\"\",wpa,"));
}

void DeviceExportTest::csv_writesAFormulaFromADeviceAsText()
{
    DeviceRegistry servers;
    // A NUL in front of the SSID's formula neither reaches the file nor hides the formula.
    servers.add_announcement("192.168.1.4",
                             announcementOf("=cmd|' /C calc'!A0", std::string("\0@SUM(1+1)", 10)));
    const QByteArray csv = QByteArray::fromStdString(devices_csv(servers));
    // The identifier, which starts with "=", and the SSID, which starts with "@" once the NUL is
    // gone, each gain one leading apostrophe; neither holds a comma or double quote, so neither is
    // quoted.
    QVERIFY(csv.contains("\r\n192.168.1.4,QUORIX,'=cmd|' /C calc'!A0,2.1.7,118,Admin,yes,"
                         "'@SUM(1+1),wpa,"));
    QVERIFY(!csv.contains('\0'));
}

void DeviceExportTest::csv_deviceWithoutFullAnnouncementHasEmptyFields()
{
    DeviceRegistry servers;
    // Two parts are not a full announcement, so not even the model is kept: the record holds only
    // its address, and the row has seventeen empty fields after it.
    servers.add_announcement("192.168.1.4", "im_QUORIX;QUORIX;");
    QCOMPARE(QByteArray::fromStdString(devices_csv(servers)),
             QByteArray(kBomAndHeader) + "192.168.1.4,,,,,,,,,,,,,,,,,\r\n");
}

void DeviceExportTest::matches_data()
{
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<bool>("matches");
    // The needle is looked for in the address, model, identifier and firmware only; "quor" and
    // "id-00" show that case is ignored.
    QTest::addRow("empty matches all") << QByteArray("") << true;
    QTest::addRow("part of the address") << QByteArray("1.20") << true;
    QTest::addRow("model, other case") << QByteArray("quor") << true;
    QTest::addRow("identifier") << QByteArray("id-00") << true;
    QTest::addRow("firmware") << QByteArray("2.1.7") << true;
    // The build and the user appear in the announcement but in none of the four searched fields.
    QTest::addRow("build alone is not searched") << QByteArray("118") << false;
    QTest::addRow("user is not searched") << QByteArray("admin") << false;
    QTest::addRow("SSID is not searched") << QByteArray("MyNet") << false;
    QTest::addRow("text nowhere") << QByteArray("zzz") << false;
}

void DeviceExportTest::matches()
{
    QFETCH(QByteArray, needle);
    QFETCH(bool, matches);
    DeviceRegistry servers;
    servers.add_announcement("192.168.1.20", announcementOf("ID-0042"));
    QCOMPARE(device_matches(servers.at(0), needle.toStdString()), matches);
}

void DeviceExportTest::secondIdentifierOnOneAddress_isNotedOnceRecordUnchanged()
{
    DeviceRegistry servers;
    int position = -1;
    QCOMPARE(servers.hear_announcement("192.168.1.20", announcementOf("ID-A"), 0, position),
             DeviceRegistry::Heard::Added);
    QCOMPARE(position, 0);
    // A full announcement with another identifier from a listed address is a Conflict: the record
    // keeps its first identifier and SSID, and only other_identifier takes the newcomer's.
    QCOMPARE(
        servers.hear_announcement("192.168.1.20", announcementOf("ID-B", "Other"), 0, position),
        DeviceRegistry::Heard::Conflict);
    QCOMPARE(position, 0);
    QCOMPARE(servers.count(), 1);
    QCOMPARE(servers.at(0).identifier, std::string("ID-A"));
    QCOMPARE(servers.at(0).w_ssid, std::string("MyNet"));
    QCOMPARE(servers.at(0).other_identifier, std::string("ID-B"));
    // Once noted, the same answer again changes nothing more.
    QCOMPARE(servers.hear_announcement("192.168.1.20", announcementOf("ID-B"), 0, position),
             DeviceRegistry::Heard::Known);
    // A fresh record for the same address after clear starts without the note.
    servers.clear();
    servers.add_announcement("192.168.1.20", announcementOf("ID-B"));
    QVERIFY(servers.at(0).other_identifier.empty());
}

void DeviceExportTest::sameIdentifierAgain_isKnownAndNotesNothing()
{
    DeviceRegistry servers;
    int position = -1;
    // The Added call for the second address wrote a position, so the -1 checked below was written
    // by the Known call and is not left over.
    servers.hear_announcement("192.168.1.4", announcementOf("ID-A"), 0, position);
    servers.hear_announcement("192.168.1.9", announcementOf("ID-C"), 0, position);
    QCOMPARE(servers.hear_announcement("192.168.1.9", announcementOf("ID-C"), 0, position),
             DeviceRegistry::Heard::Known);
    // A repeat is the hot path: its position is not looked up.
    QCOMPARE(position, -1);
    QVERIFY(servers.at(1).other_identifier.empty());
}

void DeviceExportTest::incompleteAnnouncementOnListedAddress_notesNothing()
{
    DeviceRegistry servers;
    int position = -1;
    servers.hear_announcement("192.168.1.4", announcementOf("ID-A"), 0, position);
    // Three parts are not a full announcement, so its different identifier is not compared with
    // the record's, and the call reports Known without a note.
    QCOMPARE(servers.hear_announcement("192.168.1.4", "im_QUORIX;QUORIX;ID-B;", 0, position),
             DeviceRegistry::Heard::Known);
    QVERIFY(servers.at(0).other_identifier.empty());
}

QTEST_APPLESS_MAIN(DeviceExportTest)
#include "tst_device_export.moc"
