// The rules of a Wi-Fi roll-out: what each device is written, what is refused before anything
// is sent, and how the results read.

#include "config/write_set.h"
#include "devices/rollout_rules.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

using namespace nimbrel;

namespace {

// A device at 10.101.0.7 of the model, as its settings reply of twelve ";"-ended values gave it.
WebServer replied(const char* model, const char* settings)
{
    // The address and identifier are fixed so tests can compare them before and after; qFatal
    // stops the whole run when the twelve values do not parse, so no test goes on with a
    // half-filled record.
    WebServer record;
    record.ip = "10.101.0.7";
    record.model = model;
    record.identifier = "TVX-0007";
    if (!parse_network_response(record, std::string("network_response;") + settings))
        qFatal("bad settings %s", settings);
    return record;
}

// The twelve settings of a record, as a reply would carry them.
QByteArray settingsOf(const WebServer& r)
{
    // Gives the twelve settings in the order a reply carries them, each followed by ";", so the
    // result can be compared directly with reply-shaped text.
    std::string text;
    for (const std::string* field :
         {&r.w_ap, &r.w_ssid, &r.w_enc, &r.w_pass, &r.w_dhcp, &r.w_ip, &r.w_mask, &r.w_gw,
          &r.eth_dhcp, &r.eth_ip, &r.eth_mask, &r.eth_gw})
        text += *field + ';';
    return QByteArray::fromStdString(text);
}

// The new network: its SSID, encryption code 2, which composed records show as "wpa", and its
// password.
const WifiValues kOffice{"Office-5G", 2, "long-secret"};

class RolloutRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rolloutRecord_changesOnlyTheWifiValues_data();
    void rolloutRecord_changesOnlyTheWifiValues();
    void writtenFiles_areTheDevicesOwnWithTheNewNetwork();
    void inputFault_refusesWhatNoDeviceCouldTake_data();
    void inputFault_refusesWhatNoDeviceCouldTake();
    void recordFault_appliesTheChecksOfSend_data();
    void recordFault_appliesTheChecksOfSend();
    void sharedStaticAddresses_namesEachClashOnce();
    void results_readAsTheTableShowsThem();
    void listingFault_writesOnlyTheDeviceChosen_data();
    void listingFault_writesOnlyTheDeviceChosen();

private:
    // This is a plain private function, not a slot, so QTest does not run it as a test; the _data
    // function calls it to append rows to the same table.
    void addLimitRows();
};

void RolloutRulesTest::rolloutRecord_changesOnlyTheWifiValues_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("expected");

    // The new SSID, "wpa" and the new password replace the first four values; the static Wi-Fi and
    // Ethernet addresses and both DHCP flags are kept.
    QTest::newRow("QUORIX client keeps static addresses on both sides")
        << QByteArray("QUORIX")
        << QByteArray("no;Old;wep;12345;no;10.1.0.5;255.255.0.0;10.1.0.1;no;172.16.0.5;"
                      "255.255.255.0;172.16.0.1;")
        << QByteArray("no;Office-5G;wpa;long-secret;no;10.1.0.5;255.255.0.0;10.1.0.1;no;"
                      "172.16.0.5;255.255.255.0;172.16.0.1;");
    QTest::newRow("QUORIX client on DHCP stays on DHCP")
        << QByteArray("QUORIX") << QByteArray("no;Old;open;;yes;;;;yes;;;;")
        << QByteArray("no;Office-5G;wpa;long-secret;yes;;;;yes;;;;");
    // The access point's "yes" becomes "no" and its Wi-Fi DHCP becomes "yes", yet its old Wi-Fi
    // address, mask and gateway stay in the record.
    QTest::newRow("an access point turns into a DHCP client, Ethernet kept")
        << QByteArray("QUORIX")
        << QByteArray("yes;Site-AP;wpa;ap-secret;no;192.168.0.1;255.255.255.0;192.168.0.1;no;"
                      "10.20.0.2;255.255.255.0;10.20.0.1;")
        << QByteArray("no;Office-5G;wpa;long-secret;yes;192.168.0.1;255.255.255.0;192.168.0.1;"
                      "no;10.20.0.2;255.255.255.0;10.20.0.1;");
    // For this model the Ethernet address, mask and gateway are emptied, while its Ethernet DHCP
    // value stays.
    QTest::newRow("a Wi-Fi-only model carries no Ethernet addresses")
        << QByteArray("WIFI-M2")
        << QByteArray("no;Old;wpa2;oldpassword;yes;;;;yes;1.2.3.4;255.0.0.0;1.2.3.1;")
        << QByteArray("no;Office-5G;wpa;long-secret;yes;;;;yes;;;;");
    // Only the lowercase "yes" marks an access point: with "YES" the record is handled as a
    // client, so Wi-Fi DHCP stays "no" and the static addresses are kept.
    QTest::newRow("access point written in capitals is no access point")
        << QByteArray("QUORIX")
        << QByteArray("YES;Old;wpa;oldpassword;no;10.1.0.5;255.255.0.0;10.1.0.1;yes;;;;")
        << QByteArray("no;Office-5G;wpa;long-secret;no;10.1.0.5;255.255.0.0;10.1.0.1;yes;;;;");
}

void RolloutRulesTest::rolloutRecord_changesOnlyTheWifiValues()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, expected);
    const WebServer before = replied(model.constData(), settings.constData());
    // The address, model and identifier must come through rollout_record unchanged.
    const WebServer after = rollout_record(before, kOffice);
    QCOMPARE(settingsOf(after), expected);
    QCOMPARE(after.ip, before.ip);
    QCOMPARE(after.model, before.model);
    QCOMPARE(after.identifier, before.identifier);
}

void RolloutRulesTest::writtenFiles_areTheDevicesOwnWithTheNewNetwork()
{
    // A QUORIX access point on its second subnet with Ethernet on DHCP: it becomes a client of
    // the new network by DHCP, its Ethernet untouched.
    const WebServer composed = rollout_record(
        replied("QUORIX", "yes;Site-AP;wpa;ap-secret;yes;192.168.1.1;255.255.255.0;192.168.1.1;"
                          "no;10.20.0.2;255.255.255.0;10.20.0.1;"),
        {"Office", 0, ""});
    // The composed record yields one message per file, each made of the device address,
    // "create_file", the path and then the file's lines.
    const auto messages = build_write_messages(shown_write_settings(composed));
    // Encryption 0 shows as "[ENC] OPEN" with an empty "[PASS]". The Wi-Fi file says DHCP but
    // still carries the access point's former address, and the fourth and fifth files take their
    // subnet, their range from .10 to .100 and their router from those same values. The last
    // message creates a file with no content.
    const QStringList expected = {
        QStringLiteral("10.101.0.7\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n[AP] No\n[SSID] Office\n"
                       "[PASS] \n[ENC] OPEN\n[DHCP] Yes\n[IP] 192.168.1.1\n[MASK] 255.255.255.0\n"
                       "[GW] 192.168.1.1\n"),
        QStringLiteral("10.101.0.7\ncreate_file\n/Talvonex/CONFIG_ETH.TXT\n[DHCP] No\n"
                       "[IP] 10.20.0.2\n[MASK] 255.255.255.0\n[GW] 10.20.0.1\n"),
        QStringLiteral("10.101.0.7\ncreate_file\n/etc/wpa_supplicant.conf\n"
                       "ctrl_interface=/var/run/wpa_supplicant\nap_scan=1\n\nnetwork={\n"
                       "ssid=\"Office\"\nscan_ssid=1\nproto=WPA RSN\nkey_mgmt=WPA-PSK\n"
                       "pairwise=CCMP TKIP\ngroup=CCMP TKIP\npsk=\"\"\n}\n"),
        QStringLiteral("10.101.0.7\ncreate_file\n/etc/hostapd.conf\ninterface=ra0\nchannel=1\n"
                       "ssid=Office\ndriver=nl80211\n"),
        QStringLiteral("10.101.0.7\ncreate_file\n/etc/udhcpd.conf\nstart 192.168.1.10\n"
                       "end 192.168.1.100\ninterface ra0\noption subnet 255.255.255.0\n"
                       "option router 192.168.1.1\n"),
        QStringLiteral("10.101.0.7\ncreate_file\n/Talvonex/actualizado\n"),
    };
    // The count is checked first so that the loop below cannot index past the end of either list.
    QCOMPARE(messages.size(), std::size_t(6));
    for (std::size_t i = 0; i < messages.size(); ++i)
        QCOMPARE(QString::fromStdString(messages[i]), expected[static_cast<qsizetype>(i)]);
}

// rollout_input_fault reports only one fault, so the rows that break two rules show which one is
// reported.
void RolloutRulesTest::inputFault_refusesWhatNoDeviceCouldTake_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<int>("encryption");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("admin");
    QTest::addColumn<QString>("fault");

    // A null QString marks a row where no fault is expected, to match the empty QString the test
    // makes of an empty result.
    const QString none;
    QTest::newRow("WPA with a long password") << "Office" << 2 << "12345678"
                                              << "1234" << none;
    // An empty admin password passes, and so does an open network with no password.
    QTest::newRow("open without password, empty admin password") << "Office" << 0 << ""
                                                                 << "" << none;
    QTest::newRow("WEP key of 13") << "Office" << 1 << "abcdefghijklm"
                                   << "1" << none;
    QTest::newRow("admin password of 5") << "Office" << 2 << "1234567"
                                         << "12345"
                                         << "The password must contain at most 4 characters";
    // toStdString gives these four letters as eight UTF-8 bytes; the fault reported is the ASCII
    // one.
    QTest::newRow("admin password of 4 accented letters passes the length, not ASCII")
        << "Office" << 2 << "12345678" << QStringLiteral("\u00e9\u00e9\u00e9\u00e9")
        << "The password must contain only printable ASCII characters";
    QTest::newRow("network name with an accent")
        << QStringLiteral("Caf\u00e9") << 2 << "12345678"
        << "1234"
        << "Network settings must contain only printable ASCII characters";
    QTest::newRow("no network name") << "" << 0 << ""
                                     << "1234"
                                     << "SSID must contain at least 1 characer";
    // Encryption 2 needs at least eight characters: seven gives this fault, while the eight in the
    // first row pass.
    QTest::newRow("WPA password of 7") << "Office" << 2 << "1234567"
                                       << "1234"
                                       << "WPA admin password must contain at least 8 characters";
    // A WEP key must be 5, 10, 13 or 26 characters long, so 6 is refused.
    QTest::newRow("WEP key of 6") << "Office" << 1 << "123456"
                                  << "1234"
                                  << "WEP password must contain 5, 10, 13, 26 characters";
    addLimitRows();
}

// What no device's Wi-Fi can use, checked after the rules above.
void RolloutRulesTest::addLimitRows()
{
    const QString none;
    const QString ssidLong = "SSID must contain at most 32 characters";
    const QString wpaLong = "WPA password must contain at most 63 characters";
    const QString wepHex = "A WEP key of 10 or 26 characters must be hexadecimal (0-9, A-F)";
    // Each limit, 32 for the SSID and 63 for the WPA password, is tested at the limit and one
    // above it.
    const QString name32(32, u'n');
    const QString name33(33, u'n');
    const QString wpa63(63, u'p');
    const QString wpa64(64, u'p');
    QTest::addRow("network name of 32 passes") << name32 << 2 << "12345678"
                                               << "1234" << none;
    QTest::addRow("network name of 33 fails") << name33 << 0 << ""
                                              << "1234" << ssidLong;
    QTest::addRow("WPA password of 63 passes") << "Office" << 2 << wpa63 << "1234" << none;
    QTest::addRow("WPA password of 64 fails") << "Office" << 2 << wpa64 << "1234" << wpaLong;
    // With encryption 0 the password length is not limited: 64 characters pass.
    QTest::addRow("open with a password of 64 passes") << "Office" << 0 << wpa64 << "1234" << none;
    QTest::addRow("WEP key of 10 hex digits passes") << "Office" << 1 << "0123456789"
                                                     << "1234" << none;
    // Hex digits are accepted in upper and lower case.
    QTest::addRow("WEP key of 26 hex digits in both cases passes")
        << "Office" << 1 << "0123456789abcdefABCDEF0a1b"
        << "1234" << none;
    QTest::addRow("WEP key of 10 not hex fails") << "Office" << 1 << "012345678g"
                                                 << "1234" << wepHex;
    QTest::addRow("WEP key of 26 not hex fails") << "Office" << 1 << "0123456789abcdefABCDEF0a1G"
                                                 << "1234" << wepHex;
    // Keys of 5 and 13 characters are not checked for hex digits, even with a space and "!".
    QTest::addRow("WEP key of 5 not hex passes") << "Office" << 1 << "k!z k"
                                                 << "1234" << none;
    QTest::addRow("WEP key of 13 not hex passes") << "Office" << 1 << "Office key 13"
                                                  << "1234" << none;
    // From here each row breaks two rules: the SSID limit is reported rather than the WPA limit,
    // but the admin password length, the accent and the WEP key length are reported rather than
    // the SSID limit, and an empty SSID rather than the WPA limit.
    QTest::addRow("network name limit before WPA limit")
        << name33 << 2 << wpa64 << "1234" << ssidLong;
    QTest::addRow("admin password before the network name limit")
        << name33 << 2 << "12345678"
        << "12345"
        << "The password must contain at most 4 characters";
    QTest::addRow("accent before the network name limit")
        << QString(32, u'n') + QStringLiteral("\u00e9") << 2 << "12345678"
        << "1234"
        << "Network settings must contain only printable ASCII characters";
    QTest::addRow("WEP key length before the network name limit")
        << name33 << 1 << "123456"
        << "1234"
        << "WEP password must contain 5, 10, 13, 26 characters";
    QTest::addRow("empty network name before WPA limit") << "" << 2 << wpa64 << "1234"
                                                         << "SSID must contain at least 1 characer";
}

void RolloutRulesTest::inputFault_refusesWhatNoDeviceCouldTake()
{
    QFETCH(QString, ssid);
    QFETCH(int, encryption);
    QFETCH(QString, password);
    QFETCH(QString, admin);
    QFETCH(QString, fault);
    // The strings are converted to UTF-8 before the check, and an empty result becomes a null
    // QString to compare with the row.
    const auto found = rollout_input_fault({ssid.toStdString(), encryption, password.toStdString()},
                                           admin.toStdString());
    QCOMPARE(found ? QString::fromStdString(*found) : QString(), fault);
}

void RolloutRulesTest::recordFault_appliesTheChecksOfSend_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("fault");

    QTest::newRow("QUORIX on its own networks")
        << QByteArray("QUORIX")
        << QByteArray("no;Old;wpa;x;no;10.1.0.5;255.255.0.0;10.1.0.1;no;172.16.0.5;255.255.255.0;"
                      "172.16.0.1;")
        << QString();
    QTest::newRow("Ethernet in the Wi-Fi subnet")
        << QByteArray("QUORIX")
        << QByteArray("no;Old;wpa;x;no;10.1.0.5;255.255.0.0;10.1.0.1;no;10.1.7.9;255.255.255.0;"
                      "10.1.7.1;")
        << QStringLiteral("Wifi and Ethernet can't be in the same subnet");
    // Its Ethernet is on DHCP and the composed record is a client, so nothing is refused.
    QTest::newRow("an access point's Ethernet on DHCP is fine once it is a client")
        << QByteArray("QUORIX") << QByteArray("yes;AP;wpa;x;no;;;;yes;;;;") << QString();
    // The last byte of the Ethernet gateway is 0xE9, above 127, and the roll-out keeps that value,
    // so the ASCII check still reaches it.
    QTest::newRow("a stored Ethernet gateway with a byte above 127")
        << QByteArray("QUORIX")
        << QByteArray("no;Old;wpa;x;yes;;;;no;172.16.0.5;255.255.255.0;172.16.0.\xe9;")
        << QStringLiteral("Network settings must contain only printable ASCII characters");
    // A static Wi-Fi address with three parts fails even on a model without Ethernet.
    QTest::newRow("a Wi-Fi-only model with a broken static address")
        << QByteArray("WIFI-M2") << QByteArray("no;Old;wpa;x;no;10.1.0;255.255.0.0;10.1.0.1;;;;;")
        << QStringLiteral("Invalid IP address");
}

void RolloutRulesTest::recordFault_appliesTheChecksOfSend()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, settings);
    QFETCH(QString, fault);
    const WebServer composed =
        rollout_record(replied(model.constData(), settings.constData()), kOffice);
    // The checks see the composed record, so each stored one-character password has been replaced
    // by kOffice's and does not trip the WPA length rule.
    const auto found = rollout_record_fault(composed, "1234");
    QCOMPARE(found ? QString::fromStdString(*found) : QString(), fault);
}

void RolloutRulesTest::sharedStaticAddresses_namesEachClashOnce()
{
    const WebServer a = replied("QUORIX", "no;N;wpa;x;no;10.1.0.5;255.255.0.0;10.1.0.1;yes;;;;");
    const WebServer b = replied("QUORIX", "no;N;wpa;x;no;10.1.0.5;255.255.0.0;10.1.0.1;yes;;;;");
    const WebServer c = replied("QUORIX", "no;N;wpa;x;no;10.1.0.5;255.255.0.0;10.1.0.1;yes;;;;");
    const WebServer dhcp = replied("QUORIX", "no;N;wpa;x;yes;10.1.0.6;;;yes;;;;");
    const WebServer dhcp2 = replied("QUORIX", "no;N;wpa;x;yes;10.1.0.6;;;yes;;;;");
    const WebServer ap = replied("QUORIX", "yes;N;wpa;x;no;192.168.0.1;;;yes;;;;");
    const WebServer ap2 = replied("QUORIX", "yes;N;wpa;x;no;192.168.0.1;;;yes;;;;");
    const WebServer other =
        replied("QUORIX", "no;N;wpa;x;no;10.1.0.8;255.255.0.0;10.1.0.1;yes;;;;");

    QCOMPARE(shared_static_wifi_addresses({&a, &dhcp, &ap, &other, &b, &dhcp2, &ap2, &c}),
             std::vector<std::string>{"10.1.0.5"});
    QCOMPARE(shared_static_wifi_addresses({&a, &dhcp, &ap, &other}), std::vector<std::string>{});
}

void RolloutRulesTest::results_readAsTheTableShowsThem()
{
    const std::vector<RolloutRow> rows = {
        {"10.101.0.1", "QUORIX", "TVX-0001", {RolloutOutcome::Saved, {}}},
        {"10.101.0.2", "QUORIX", "TVX-0002", {RolloutOutcome::WrongPassword, {}}},
        {"10.101.0.3", "WIFI \"M2\"", "TVX,3", {RolloutOutcome::NoVerdict, {}}},
        {"10.101.0.4", "QUORIX", "Caf\xe9", {RolloutOutcome::NoSettingsReply, {}}},
        {"10.101.0.5",
         "QUORIX",
         "TVX-0005",
         {RolloutOutcome::CheckFailed, "Wifi and Ethernet can't be in the same subnet"}},
        {"10.101.0.6", "QUORIX", "TVX-0006", {RolloutOutcome::Cancelled, {}}},
        {"10.101.0.7",
         "QUORIX",
         "TVX-0007",
         {RolloutOutcome::SendFailed, "Network is unreachable"}},
        {"10.101.0.8", "QUORIX", "TVX-0008", {RolloutOutcome::SharedAddress, {}}},
        {"10.101.0.9", "QUORIX", "TVX-0009", {RolloutOutcome::NoLongerListed, {}}},
    };
    // The CSV opens with a byte-order mark and a header, ends each row in CRLF, quotes any field
    // holding a comma or double quote with inner quotes doubled, and turns the Latin-1 identifier
    // into UTF-8; CheckFailed shows its detail alone, and SendFailed shows it after "Not sent: ".
    QCOMPARE(QByteArray::fromStdString(rollout_results_csv(rows)),
             QByteArray("\xEF\xBB\xBF"
                        "address,model,identifier,result\r\n"
                        "10.101.0.1,QUORIX,TVX-0001,\"Saved, restarting\"\r\n"
                        "10.101.0.2,QUORIX,TVX-0002,Incorrect password\r\n"
                        "10.101.0.3,\"WIFI \"\"M2\"\"\",\"TVX,3\",No verdict\r\n"
                        "10.101.0.4,QUORIX,Caf\xc3\xa9,No answer to the settings request\r\n"
                        "10.101.0.5,QUORIX,TVX-0005,Wifi and Ethernet can't be in the same "
                        "subnet\r\n"
                        "10.101.0.6,QUORIX,TVX-0006,Not written (cancelled)\r\n"
                        "10.101.0.7,QUORIX,TVX-0007,Not sent: Network is unreachable\r\n"
                        "10.101.0.8,QUORIX,TVX-0008,Two devices answer from this address: not "
                        "written\r\n"
                        "10.101.0.9,QUORIX,TVX-0009,No longer listed as it was: not written\r\n"));
    // The text form has no byte-order mark, header or quoting: fields are tab-separated and each
    // row ends in a bare line feed.
    QCOMPARE(QByteArray::fromStdString(rollout_results_text({rows[0], rows[1]})),
             QByteArray("10.101.0.1\tQUORIX\tTVX-0001\tSaved, restarting\n"
                        "10.101.0.2\tQUORIX\tTVX-0002\tIncorrect password\n"));
    // A device's own texts and the platform's message cannot add a line or a column.
    const RolloutRow forged = {"10.101.0.8",
                               "QUORIX\t",
                               "TVX-0008\n10.101.0.9",
                               {RolloutOutcome::SendFailed, "Host down\r\n"}};
    // Each tab and line break in a field becomes a space, so "\r\n" gives two spaces and the
    // forged second address stays in the identifier's column.
    QCOMPARE(QByteArray::fromStdString(rollout_results_text({forged, rows[0]})),
             QByteArray("10.101.0.8\tQUORIX \tTVX-0008 10.101.0.9\tNot sent: Host down  \n"
                        "10.101.0.1\tQUORIX\tTVX-0001\tSaved, restarting\n"));

    std::vector<RolloutResult> results;
    for (const RolloutRow& row : rows)
        results.push_back(row.result);
    // The nine outcomes fall into five counts that add up to nine.
    QCOMPARE(
        QString::fromStdString(summary_text(summarize(results))),
        QStringLiteral("1 saved, 2 refused, 3 no answer, 2 skipped, 1 not written (cancelled)"));
    // The saved, refused and no-answer counts show even at zero, while the skipped and cancelled
    // parts are left out when there are none.
    QCOMPARE(QString::fromStdString(summary_text(summarize({results[0]}))),
             QStringLiteral("1 saved, 0 refused, 0 no answer"));
}

// listing_fault compares the record chosen for writing with the one listed for that address now.
void RolloutRulesTest::listingFault_writesOnlyTheDeviceChosen_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QByteArray>("identifier");
    QTest::addColumn<int>("interfaceIndex");
    QTest::addColumn<QByteArray>("otherIdentifier");
    QTest::addColumn<QString>("fault");

    // Both texts are what rollout_result_text gives for the two outcomes listing_fault can return
    // here.
    const QString shared = "Two devices answer from this address: not written";
    const QString changed = "No longer listed as it was: not written";
    QTest::addRow("listed as chosen")
        << true << QByteArray("TVX-0007") << 3 << QByteArray() << QString();
    // The identifier and interface are the same, but a second identifier was noted on the address,
    // which gives the shared-address outcome.
    QTest::addRow("another device answers too")
        << true << QByteArray("TVX-0007") << 3 << QByteArray("TVX-0099") << shared;
    QTest::addRow("gone from the list") << false << QByteArray() << 0 << QByteArray() << changed;
    QTest::addRow("another identifier there")
        << true << QByteArray("TVX-0099") << 3 << QByteArray() << changed;
    QTest::addRow("heard on another interface")
        << true << QByteArray("TVX-0007") << 4 << QByteArray() << changed;
    // With both a changed identifier and a noted one, the changed outcome is the one reported.
    QTest::addRow("another identifier, and a third device")
        << true << QByteArray("TVX-0099") << 3 << QByteArray("TVX-0007") << changed;
}

void RolloutRulesTest::listingFault_writesOnlyTheDeviceChosen()
{
    QFETCH(bool, listed);
    QFETCH(QByteArray, identifier);
    QFETCH(int, interfaceIndex);
    QFETCH(QByteArray, otherIdentifier);
    QFETCH(QString, fault);

    // now starts as a copy of chosen, so only the three fields set below can differ between them.
    WebServer chosen = replied("QUORIX", "no;N;wpa;long-secret;yes;;;;yes;;;;");
    chosen.interface_index = 3;
    WebServer now = chosen;
    now.identifier = identifier.toStdString();
    now.interface_index = interfaceIndex;
    now.other_identifier = otherIdentifier.toStdString();
    // A device gone from the list is passed as a null pointer, and no fault comes back as an empty
    // optional.
    const auto outcome = listing_fault(chosen, listed ? &now : nullptr);
    QCOMPARE(outcome ? QString::fromStdString(rollout_result_text({*outcome, {}})) : QString(),
             fault);
}

} // namespace

QTEST_APPLESS_MAIN(RolloutRulesTest)
#include "tst_rollout_rules.moc"
