/*
 * Checks how the device registry lists the senders of announcements: one record per exact address
 * text, placed by a wrapped 32-bit comparison of address values, and kept as first heard through
 * later announcements from the same address. Most tests announce with announceAll using one full
 * announcement, read the order back through addresses, and compare parsed fields through fieldsOf.
 * Lookups by find, position_of and remove match the address text exactly, while the order depends
 * only on the value. A limit given to the constructor turns further new addresses into a
 * not-listed count, which clear resets.
 */
#include "devices/device_registry.h"
#include "record_text.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QTest>

#include <algorithm>
#include <random>

using namespace nimbrel;
using nimbrel::test::fieldsOf;

namespace {

// Eighteen ";"-ended parts; seventeen and nineteen are both rejected below. The tenth part, the
// password, is empty here, so its expected field is empty too.
const char* const kAnnouncement = "im_QUORIX;QUORIX;ID-0042;2.1.7;118;Admin;YES;MyNet;WPA;;NO;"
                                  "192.168.0.10;255.255.255.0;192.168.0.1;Yes;10.0.0.2;255.0.0.0;"
                                  "10.0.0.1;";

// These are the seventeen fields after the address as parsed from kAnnouncement: the leading tag
// is not among them, and the flags sent as "YES", "NO", "Yes" and "WPA" come back in lowercase.
const QByteArrayList kAnnouncedFields = {
    "QUORIX",      "ID-0042", "2.1.7",    "118",       "Admin",        "yes",
    "MyNet",       "wpa",     "",         "no",        "192.168.0.10", "255.255.255.0",
    "192.168.0.1", "yes",     "10.0.0.2", "255.0.0.0", "10.0.0.1"};

QByteArrayList addresses(const DeviceRegistry& registry)
{
    QByteArrayList list;
    for (int i = 0; i < registry.count(); ++i)
        list.append(QByteArray::fromStdString(registry.at(i).ip));
    return list;
}

// Every sender gets the same full announcement, so rows differ only in arrival order.
void announceAll(DeviceRegistry& registry, const QByteArrayList& senders)
{
    for (const QByteArray& sender : senders)
        registry.add_announcement(sender.toStdString(), kAnnouncement);
}

} // namespace

class DeviceRegistryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void order_data();
    void order();
    void announcementFillsRecord();
    void firstAnnouncementWins();
    void unparsedAnnouncementListsAddressOnly_data();
    void unparsedAnnouncementListsAddressOnly();
    void remove_data();
    void remove();
    void find_data();
    void find();
    void findGivesTheStoredRecord();
    void clearThenListAgain();
    void fullRegistry_countsNewAddressesOnce();
    void fullRegistry_roomAgainListsACountedAddress();
    void shortAnnouncementFirst_noMarkForALaterIdentifier();
    void manyAddresses_orderAsTheScanForTheFirstGreater_data();
    void manyAddresses_orderAsTheScanForTheFirstGreater();
};

void DeviceRegistryTest::order_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("order");

    // Compared as text, ".30" would come before ".4"; compared as values, 4 is below 30, so .4
    // comes first.
    QTest::addRow("numeric, not textual") << QByteArrayList{"192.168.1.30", "192.168.1.4"}
                                          << QByteArrayList{"192.168.1.4", "192.168.1.30"};
    QTest::addRow("three digits after one")
        << QByteArrayList{"192.168.1.100", "192.168.1.20", "192.168.1.3"}
        << QByteArrayList{"192.168.1.3", "192.168.1.20", "192.168.1.100"};
    QTest::addRow("ascending arrival") << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.1.0"}
                                       << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.1.0"};
    QTest::addRow("mixed arrival, one subnet")
        << QByteArrayList{"172.16.0.9", "172.16.0.1", "172.16.0.200", "172.16.0.5"}
        << QByteArrayList{"172.16.0.1", "172.16.0.5", "172.16.0.9", "172.16.0.200"};
    // The wrapped difference 10.0.0.5 - 192.168.1.4 is positive, so 10.0.0.5 goes after.
    QTest::addRow("far apart, low first")
        << QByteArrayList{"10.0.0.5", "192.168.1.4"} << QByteArrayList{"192.168.1.4", "10.0.0.5"};
    QTest::addRow("far apart, high first")
        << QByteArrayList{"192.168.1.4", "10.0.0.5"} << QByteArrayList{"192.168.1.4", "10.0.0.5"};
    // Across three far-apart networks the relation is cyclic (192.168 < 10 < 100 < 192.168):
    // the result is that of the scan for the first record the new one sorts below.
    QTest::addRow("cyclic trio, 10 192 100")
        << QByteArrayList{"10.0.0.5", "192.168.1.4", "100.0.0.1"}
        << QByteArrayList{"100.0.0.1", "192.168.1.4", "10.0.0.5"};
    QTest::addRow("cyclic trio, 100 10 192")
        << QByteArrayList{"100.0.0.1", "10.0.0.5", "192.168.1.4"}
        << QByteArrayList{"192.168.1.4", "10.0.0.5", "100.0.0.1"};
    QTest::addRow("repeated sender listed once")
        << QByteArrayList{"192.168.1.30", "192.168.1.4", "192.168.1.30", "192.168.1.4"}
        << QByteArrayList{"192.168.1.4", "192.168.1.30"};
    // Equal values but different texts are different keys; the later one goes after.
    QTest::addRow("same value, other text")
        << QByteArrayList{"192.168.001.004", "192.168.1.4", "192.168.1.3"}
        << QByteArrayList{"192.168.1.3", "192.168.001.004", "192.168.1.4"};
    // The unparseable text has the value 0, and 0 - 0x0A000001 wraps to 0xF5FFFFFF, which is
    // negative as int32, so it goes before 10.0.0.1.
    QTest::addRow("non-quad sender counts as 0") << QByteArrayList{"10.0.0.1", "not-an-address"}
                                                 << QByteArrayList{"not-an-address", "10.0.0.1"};
}

void DeviceRegistryTest::order()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, order);

    DeviceRegistry registry;
    announceAll(registry, arrivals);
    QCOMPARE(addresses(registry), order);
}

void DeviceRegistryTest::announcementFillsRecord()
{
    DeviceRegistry registry;
    // The third argument is the interface index the record keeps; true reports that a new record
    // was made.
    QVERIFY(registry.add_announcement("192.168.1.20", kAnnouncement, 4));

    QCOMPARE(registry.count(), 1);
    const WebServer& record = registry.at(0);
    QCOMPARE(fieldsOf(record), QByteArrayList{"192.168.1.20"} + kAnnouncedFields);
    QCOMPARE(record.address, 0xc0a80114u);
    QCOMPARE(record.interface_index, 4);
}

void DeviceRegistryTest::firstAnnouncementWins()
{
    DeviceRegistry registry;
    QVERIFY(registry.add_announcement("192.168.1.20", kAnnouncement, 2));
    const QByteArrayList first = fieldsOf(registry.at(0));

    const std::string other = "im_QUORIX;OTHER;ID-9;9.9;9;root;no;Else;open;;yes;1.1.1.1;"
                              "255.0.0.0;1.1.1.2;no;2.2.2.2;255.0.0.0;2.2.2.1;";
    // A later announcement from a listed address returns false whether it parses or not, and
    // leaves the fields and the first interface index unchanged.
    QVERIFY(!registry.add_announcement("192.168.1.20", other, 5));
    QVERIFY(!registry.add_announcement("192.168.1.20", "garbage", 6));

    QCOMPARE(registry.count(), 1);
    QCOMPARE(fieldsOf(registry.at(0)), first);
    QCOMPARE(registry.at(0).interface_index, 2);
}

void DeviceRegistryTest::unparsedAnnouncementListsAddressOnly_data()
{
    QTest::addColumn<QByteArray>("text");

    // Chopping the last ";" leaves seventeen parts, and appending one makes nineteen, one on
    // either side of the eighteen that parse.
    QByteArray seventeen(kAnnouncement);
    seventeen.chop(1);
    QTest::addRow("17 parts") << seventeen;
    QTest::addRow("19 parts") << QByteArray(kAnnouncement) + ';';
    QTest::addRow("no ';'") << QByteArray("im_QUORIX");
    QTest::addRow("empty") << QByteArray();
}

void DeviceRegistryTest::unparsedAnnouncementListsAddressOnly()
{
    QFETCH(QByteArray, text);

    DeviceRegistry registry;
    announceAll(registry, {"192.168.1.50", "192.168.1.10"});
    // An announcement that does not parse still lists its sender: the call returns true, the
    // address is placed by value between the two others, and the interface index is stored with
    // it.
    QVERIFY(registry.add_announcement("192.168.1.20", text.toStdString(), 7));

    QCOMPARE(addresses(registry), (QByteArrayList{"192.168.1.10", "192.168.1.20", "192.168.1.50"}));
    const WebServer& record = registry.at(1);
    QCOMPARE(fieldsOf(record), QByteArrayList{"192.168.1.20"} + QByteArrayList(17, QByteArray()));
    QCOMPARE(record.interface_index, 7);
}

void DeviceRegistryTest::remove_data()
{
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArrayList>("remaining");

    // The position returned is the index the record held in the sorted list .1, .2, .3, .30, so .3
    // gives 2 although it arrived third.
    QTest::addRow("first") << QByteArray("10.0.0.1") << 0
                           << QByteArrayList{"10.0.0.2", "10.0.0.3", "10.0.0.30"};
    QTest::addRow("middle") << QByteArray("10.0.0.3") << 2
                            << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.0.30"};
    QTest::addRow("last") << QByteArray("10.0.0.30") << 3
                          << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    QTest::addRow("not listed") << QByteArray("10.0.0.4") << -1
                                << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.30"};
    QTest::addRow("same value, other text")
        << QByteArray("10.0.0.03") << -1
        << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.30"};
    QTest::addRow("empty") << QByteArray() << -1
                           << QByteArrayList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.30"};
}

void DeviceRegistryTest::remove()
{
    QFETCH(QByteArray, ip);
    QFETCH(int, position);
    QFETCH(QByteArrayList, remaining);

    DeviceRegistry registry;
    announceAll(registry, {"10.0.0.30", "10.0.0.2", "10.0.0.3", "10.0.0.1"});

    QCOMPARE(registry.remove(ip.toStdString()), position);
    QCOMPARE(addresses(registry), remaining);
    QCOMPARE(registry.remove(ip.toStdString()), -1);
    QCOMPARE(registry.find(ip.toStdString()), nullptr);
    // The others are still found where they now stand.
    for (int i = 0; i < registry.count(); ++i)
        QCOMPARE(registry.position_of(registry.at(i).ip), i);
}

void DeviceRegistryTest::find_data()
{
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<int>("index");

    QTest::addRow("first") << QByteArray("192.168.1.4") << 0;
    QTest::addRow("last") << QByteArray("192.168.1.30") << 2;
    QTest::addRow("prefix of a listed address") << QByteArray("192.168.1.3") << -1;
    QTest::addRow("same value, other text") << QByteArray("192.168.1.04") << -1;
    QTest::addRow("trailing blank") << QByteArray("192.168.1.4 ") << -1;
    QTest::addRow("empty") << QByteArray() << -1;
}

void DeviceRegistryTest::find()
{
    QFETCH(QByteArray, ip);
    QFETCH(int, index);

    DeviceRegistry registry;
    announceAll(registry, {"192.168.1.30", "192.168.1.4", "192.168.1.20"});

    // find points into the registry's storage, so a hit must equal the address of at(index);
    // position_of gives the same index, or -1.
    WebServer* found = registry.find(ip.toStdString());
    if (index < 0)
        QCOMPARE(found, nullptr);
    else
        QCOMPARE(found, &registry.at(index));
    QCOMPARE(registry.position_of(ip.toStdString()), index);
}

void DeviceRegistryTest::findGivesTheStoredRecord()
{
    DeviceRegistry registry;
    announceAll(registry, {"192.168.1.30", "192.168.1.4"});

    WebServer* found = registry.find("192.168.1.30");
    QVERIFY(found != nullptr);
    // Editing through the pointer changes the stored record, as at(1) shows, and leaves the other
    // record as it was.
    found->w_ssid = "Edited";
    QCOMPARE(registry.at(1).w_ssid, std::string("Edited"));
    QCOMPARE(registry.at(0).w_ssid, std::string("MyNet"));

    // contains_position accepts only indexes from 0 to count() - 1; with two records, 2 and -1
    // fall outside.
    QVERIFY(registry.contains_position(1));
    QVERIFY(!registry.contains_position(2));
    QVERIFY(!registry.contains_position(-1));
}

void DeviceRegistryTest::clearThenListAgain()
{
    DeviceRegistry registry;
    announceAll(registry, {"192.168.1.30", "192.168.1.4"});
    registry.clear();
    QCOMPARE(registry.count(), 0);
    QCOMPARE(registry.find("192.168.1.4"), nullptr);

    // After clear the list starts from nothing: this unparsed announcement makes a record with
    // empty fields, so the model .30 had before is not reused.
    QVERIFY(registry.add_announcement("192.168.1.30", "changed;"));
    QVERIFY(registry.add_announcement("192.168.1.4", kAnnouncement));
    QCOMPARE(addresses(registry), (QByteArrayList{"192.168.1.4", "192.168.1.30"}));
    QCOMPARE(registry.at(1).model, std::string());
}

void DeviceRegistryTest::fullRegistry_countsNewAddressesOnce()
{
    DeviceRegistry registry(3);
    announceAll(registry, {"10.0.0.5", "10.0.0.1", "10.0.0.9"});
    int position = 0;
    // A new address beyond the limit of three is NotListed: position is set to -1 and no record is
    // added.
    QCOMPARE(registry.hear_announcement("10.0.0.3", kAnnouncement, 0, position),
             DeviceRegistry::Heard::NotListed);
    QCOMPARE(position, -1);
    // Repeated on every search, from a malformed announcement too: still one address.
    registry.add_announcement("10.0.0.3", "im_QUORIX");
    registry.add_announcement("10.0.0.4", kAnnouncement);
    QCOMPARE(addresses(registry), (QByteArrayList{"10.0.0.1", "10.0.0.5", "10.0.0.9"}));
    QCOMPARE(registry.not_listed_count(), 2);
    QCOMPARE(registry.find("10.0.0.3"), nullptr);
    // A listed device is still heard as before.
    QCOMPARE(registry.hear_announcement("10.0.0.5", kAnnouncement, 0, position),
             DeviceRegistry::Heard::Known);

    registry.clear();
    QCOMPARE(registry.not_listed_count(), 0);
}

void DeviceRegistryTest::fullRegistry_roomAgainListsACountedAddress()
{
    DeviceRegistry registry(2);
    announceAll(registry, {"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    QCOMPARE(registry.not_listed_count(), 1);

    QCOMPARE(registry.remove("10.0.0.1"), 0);
    // Room for one: the counted address is listed, even from a malformed announcement.
    QVERIFY(registry.add_announcement("10.0.0.3", "im_QUORIX"));
    QCOMPARE(addresses(registry), (QByteArrayList{"10.0.0.2", "10.0.0.3"}));
    // Listing the counted address takes it out of the count.
    QCOMPARE(registry.not_listed_count(), 0);
}

void DeviceRegistryTest::shortAnnouncementFirst_noMarkForALaterIdentifier()
{
    DeviceRegistry registry;
    // One part is not a full announcement, so the record is made with an empty identifier.
    QVERIFY(registry.add_announcement("192.168.1.20", "im_QUORIX;"));
    int position = -1;
    // Older firmware first, then the same device's full announcement: nothing to tell apart.
    QCOMPARE(registry.hear_announcement("192.168.1.20", kAnnouncement, 0, position),
             DeviceRegistry::Heard::Known);
    QVERIFY(registry.at(0).other_identifier.empty());
}

void DeviceRegistryTest::manyAddresses_orderAsTheScanForTheFirstGreater_data()
{
    // Each address is drawn as base plus a random offset of at most spread, wrapping in 32 bits.
    QTest::addColumn<quint32>("base");
    QTest::addColumn<quint32>("spread");
    QTest::addColumn<int>("farApartFrom"); // from this arrival on, anywhere in the address space

    QTest::addRow("one /16") << 0x0A000000u << 0xFFFFu << -1;
    // 0xFFFF8000 + 0xFFFF wraps past zero to 0x00007FFF, so this /16 straddles 0.0.0.0.
    QTest::addRow("one /16 across 0.0.0.0") << 0xFFFF8000u << 0xFFFFu << -1;
    // Addresses run from 0x40000000 to 0xBFFFFFFE, so any two differ by less than 2^31, the sign
    // of the wrapped difference follows their true order, and the list ends up sorted by value.
    QTest::addRow("half the circle less one") << 0x40000000u << 0x7FFFFFFEu << -1;
    // Drawing from the whole space from the first arrival lets the relation turn cyclic, as in the
    // trio rows of order_data.
    QTest::addRow("anywhere") << 0u << 0xFFFFFFFFu << 0;
    // The first 500 arrivals stay within one /16, and the later ones fall anywhere.
    QTest::addRow("one /16, then anywhere") << 0xC0A80000u << 0xFFFFu << 500;
}

void DeviceRegistryTest::manyAddresses_orderAsTheScanForTheFirstGreater()
{
    QFETCH(quint32, base);
    QFETCH(quint32, spread);
    QFETCH(int, farApartFrom);

    // Written apart from the registry: each new address goes before the first listed one whose
    // wrapped difference from it is negative, at the end when there is none.
    std::vector<AddressValue> expected;
    DeviceRegistry registry;
    std::mt19937 random(12340);
    for (int arrival = 0; arrival < 1500; ++arrival) {
        const bool anywhere = farApartFrom >= 0 && arrival >= farApartFrom;
        const AddressValue address =
            anywhere ? static_cast<AddressValue>(random())
                     : base + static_cast<AddressValue>(random() % (quint64(spread) + 1));
        // The address is passed as dotted text, so the registry parses the value back from what it
        // is sent.
        const std::string ip = int_to_ip(address);
        if (std::find(expected.begin(), expected.end(), address) == expected.end()) {
            auto place = expected.begin();
            while (place != expected.end() && static_cast<std::int32_t>(address - *place) >= 0)
                ++place;
            expected.insert(place, address);
        }
        registry.add_announcement(ip, kAnnouncement);
    }
    QCOMPARE(registry.count(), static_cast<int>(expected.size()));
    for (int i = 0; i < registry.count(); ++i)
        QCOMPARE(registry.at(i).address, expected[static_cast<std::size_t>(i)]);
}

QTEST_APPLESS_MAIN(DeviceRegistryTest)
#include "tst_device_registry.moc"
