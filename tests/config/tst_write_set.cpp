// The six messages of a write, built from what the settings panel shows, compared with the files
// written out by hand from the file formats; and the same six as they go on the wire, scrambled
// with the admin password.

#include "config/scramble.h"
#include "config/write_set.h"
#include "expected_writes.h"

#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

Q_DECLARE_METATYPE(WriteSettings)

namespace {

QStringList texts(const WriteMessages& messages)
{
    QStringList all;
    for (const std::string& message : messages)
        all << QString::fromStdString(message);
    return all;
}

// A Wi-Fi-only model on DHCP, as the panel shows it: its Ethernet side blank and off.
WriteSettings wifiOnlyOnDhcp(const std::string& ssid, int encryption, const std::string& password)
{
    WriteSettings s;
    s.target = "127.0.0.3";
    s.ssid = ssid;
    s.password = password;
    s.encryption_index = encryption;
    s.wifi_dhcp = true;
    return s;
}

// A QUORIX access point with the panel's default addresses of its subnet.
WriteSettings quorixAccessPointOn(bool secondSubnet)
{
    const std::string own = secondSubnet ? "192.168.1.1" : "192.168.0.1";
    WriteSettings s;
    s.target = "127.0.0.3";
    s.access_point = true;
    s.ssid = "Site-AP";
    s.password = "ap-secret";
    s.encryption_index = 2;
    s.wifi_dhcp = secondSubnet;
    s.wifi_ip = own;
    s.wifi_mask = "255.255.255.0";
    s.wifi_gateway = own;
    s.ethernet_ip = "10.20.0.2";
    s.ethernet_mask = "255.255.255.0";
    s.ethernet_gateway = "10.20.0.1";
    return s;
}

} // namespace

class WriteSetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sixFiles_data();
    void sixFiles();
    void onTheWire_scrambledWithTheKey();
};

void WriteSetTest::sixFiles_data()
{
    QTest::addColumn<WriteSettings>("settings");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("QUORIX Wi-Fi client, static Ethernet")
        << quorixClientShown() << kQuorixClientStaticEthernet;
    QTest::addRow("QUORIX access point, first subnet")
        << quorixAccessPointOn(false) << quorixAccessPoint("No", "192.168.0");
    QTest::addRow("QUORIX access point, second subnet")
        << quorixAccessPointOn(true) << quorixAccessPoint("Yes", "192.168.1");
    QTest::addRow("Wi-Fi-only model on DHCP, open")
        << wifiOnlyOnDhcp("Cafe", 0, "") << kWifiOnlyDhcpOpen;
    QTest::addRow("WEP key of 5 characters")
        << wifiOnlyOnDhcp("Shop", 1, "abcde") << wifiOnlyDhcpWep("abcde", "\"abcde\"");
    QTest::addRow("WEP key of 13 characters")
        << wifiOnlyOnDhcp("Shop", 1, "abcdefghijklm")
        << wifiOnlyDhcpWep("abcdefghijklm", "\"abcdefghijklm\"");
    QTest::addRow("WEP key of 10 hexadecimal digits")
        << wifiOnlyOnDhcp("Shop", 1, "0123456789") << wifiOnlyDhcpWep("0123456789", "0123456789");
    QTest::addRow("WEP key of 26 hexadecimal digits")
        << wifiOnlyOnDhcp("Shop", 1, "0123456789abcdef0123456789")
        << wifiOnlyDhcpWep("0123456789abcdef0123456789", "0123456789abcdef0123456789");
}

void WriteSetTest::sixFiles()
{
    QFETCH(WriteSettings, settings);
    QFETCH(QStringList, expected);

    QCOMPARE(texts(build_write_messages(settings)), expected);
    // Without a key nothing is scrambled: the files travel as they are.
    QCOMPARE(texts(scrambled_write_messages(settings, "")), expected);
}

void WriteSetTest::onTheWire_scrambledWithTheKey()
{
    const WriteSettings settings = wifiOnlyOnDhcp("Cafe", 0, "");
    const WriteMessages wire = scrambled_write_messages(settings, "k3y");
    // The marker "127.0.0.3\ncreate_file\n/Talvonex/actualizado\n", each byte exclusive-or the
    // byte of "k3y" at its position modulo 3.
    QCOMPARE(QByteArray::fromStdString(wire[5]),
             QByteArray::fromHex("5a014e4503575b1d4a61500b0e520d0e6c1f025f1c611c2d"
                                 "0a5f0f045d1c131c1808470c0a5f1011521d0439"));
    QStringList unscrambled;
    for (const std::string& message : wire)
        unscrambled << QString::fromStdString(scramble_text(message, "k3y"));
    QCOMPARE(unscrambled, kWifiOnlyDhcpOpen);
}

QTEST_APPLESS_MAIN(WriteSetTest)
#include "tst_write_set.moc"
