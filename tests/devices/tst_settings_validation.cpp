/*
 * Tests the settings check and the send-input check, with a table of rows for each. For validate,
 * each row starts from the settings that acceptedRecord builds for one model, applies its
 * "name=value" changes through withChanges and calls validate_settings with the row's two mask
 * edits. It expects either the exact message or no result when the message is empty. It also
 * checks that the record is unchanged. Many rows break two rules at once to fix which rule's
 * message is returned first. sendInputs passes an admin password and a list of setting texts to
 * send_input_fault and compares the message it returns.
 */
#include "devices/settings_validation.h"
#include "record_text.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>
#include <QTest>

using namespace nimbrel;
using nimbrel::test::fieldsOf;

namespace {

// Positions must line up with kWebServerFields: withChanges finds a name's index here and writes
// through the member pointer at that same index, so a reordered entry would set the wrong field.
constexpr std::array<const char*, 18> kFieldNames = {
    "ip",     "model",  "identifier", "firmware", "build",    "user",
    "w_ap",   "w_ssid", "w_enc",      "w_pass",   "w_dhcp",   "w_ip",
    "w_mask", "w_gw",   "eth_dhcp",   "eth_ip",   "eth_mask", "eth_gw"};

// Settings that pass every rule: client mode, static addresses in two different networks.
WebServer acceptedRecord(const char* model)
{
    // Every row builds on this record, so each row only has to name the fields it changes.
    WebServer r;
    r.ip = "192.168.1.20";
    r.model = model;
    // "no" puts the Wifi in client mode. The rows treat only the exact word "yes" as Access Point
    // mode.
    r.w_ap = "no";
    r.w_ssid = "MyNet";
    r.w_enc = "wpa";
    r.w_pass = "password";
    r.w_dhcp = "no";
    r.w_ip = "192.168.0.10";
    r.w_mask = "255.255.255.0";
    r.w_gw = "192.168.0.1";
    r.eth_dhcp = "no";
    r.eth_ip = "10.0.0.2";
    r.eth_mask = "255.0.0.0";
    r.eth_gw = "10.0.0.1";
    return r;
}

// Applies "name=value" changes to a record.
WebServer withChanges(WebServer record, const QByteArrayList& changes)
{
    // Changes apply in list order, so a later change to the same field wins.
    for (const QByteArray& change : changes) {
        // Only the first '=' splits, so "w_pass=a=b" sets w_pass to "a=b".
        const qsizetype equals = change.indexOf('=');
        const QByteArray name = change.left(equals);
        std::size_t k = 0;
        while (k < kFieldNames.size() && name != kFieldNames[k])
            ++k;
        // A name that is not in kFieldNames, or a change with no '=', stops the whole test run
        // instead of silently testing an unchanged record.
        if (equals < 0 || k == kFieldNames.size())
            qFatal("bad change %s", change.constData());
        // A change such as "eth_ip=" stores an empty string, which is how rows clear a field.
        record.*kWebServerFields[k] = change.mid(equals + 1).toStdString();
    }
    return record;
}

// Builds row names, so wepRow(13) gives "wep password of 13".
QByteArray wepRow(int length)
{
    return "wep password of " + QByteArray::number(length);
}

// These messages are compared byte for byte with the returned text, so they must match it exactly.
const QByteArray kWep = "WEP password must contain 5, 10, 13, 26 characters";
const QByteArray kWpa = "WPA admin password must contain at least 8 characters";
const QByteArray kApDhcp =
    "If the Wifi is configured as an Access Point, Ethernet can't be configured with DHCP";
const QByteArray kSameSubnet = "Wifi and Ethernet can't be in the same subnet";
const QByteArray kSsid = "SSID must contain at least 1 characer";
const QByteArray kSsidLong = "SSID must contain at most 32 characters";
const QByteArray kWpaLong = "WPA password must contain at most 63 characters";
const QByteArray kWepHex = "A WEP key of 10 or 26 characters must be hexadecimal (0-9, A-F)";

} // namespace

// QTest runs each private slot as a test, with the matching _data slot filling its rows. The
// add*Rows helpers are plain private methods, so they only add rows and are never run as tests.
class SettingsValidationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendInputs_data();
    void sendInputs();
    void validate_data();
    void validate();

private:
    void addPasswordRows();
    void addQuorixRows();
    void addAddressRows();
    void addOtherModelRows();
    void addWifiLimitRows();
};

// Columns: the model's accepted settings with some fields changed, the two mask edits of the
// panel, and the expected message (empty: accepted).
void SettingsValidationTest::validate_data()
{
    // The two mask columns are passed to validate_settings apart from the record's own w_mask and
    // eth_mask fields.
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArrayList>("changes");
    QTest::addColumn<QByteArray>("wifiMask");
    QTest::addColumn<QByteArray>("ethernetMask");
    QTest::addColumn<QByteArray>("message");

    // Baseline rows: the unchanged record of each model passes with the masks that match
    // acceptedRecord.
    QTest::addRow("QUORIX accepted")
        << QByteArray("QUORIX") << QByteArrayList{} << QByteArray("255.255.255.0")
        << QByteArray("255.0.0.0") << QByteArray();
    QTest::addRow("other model accepted")
        << QByteArray("TALVO-W1") << QByteArrayList{} << QByteArray("255.255.255.0")
        << QByteArray("255.0.0.0") << QByteArray();
    // The helpers append to one table, so their call order is the order QTest runs the rows in.
    addPasswordRows();
    addQuorixRows();
    addAddressRows();
    addOtherModelRows();
    addWifiLimitRows();
}

void SettingsValidationTest::addPasswordRows()
{
    // These match the masks in acceptedRecord, so in a row only the listed changes differ from an
    // accepted setup.
    const QByteArray m24 = "255.255.255.0";
    const QByteArray m8 = "255.0.0.0";
    // Hexadecimal digits, which a key of 10 or 26 characters must be.
    for (int length : {5, 10, 13, 26})
        QTest::addRow("%s passes", wepRow(length).constData())
            << QByteArray("QUORIX")
            << QByteArrayList{"w_enc=wep", "w_pass=" + QByteArray(length, 'a')} << m24 << m8
            << QByteArray();
    // 'k' is not hexadecimal, but none of these lengths is 5, 10, 13 or 26, so the length message
    // comes first. The empty key (length 0) fails the same way.
    for (int length : {0, 4, 6, 12, 27})
        QTest::addRow("%s fails", wepRow(length).constData())
            << QByteArray("QUORIX")
            << QByteArrayList{"w_enc=wep", "w_pass=" + QByteArray(length, 'k')} << m24 << m8
            << kWep;
    // Eight characters would meet the WPA minimum, but an encryption text containing "wep" is held
    // to the WEP lengths, and 8 is not one of them.
    QTest::addRow("wep128 takes the WEP rule")
        << QByteArray("QUORIX") << QByteArrayList{"w_enc=wep128", "w_pass=12345678"} << m24 << m8
        << kWep;
    // The WEP rule applies to both models.
    QTest::addRow("WEP rule on other model")
        << QByteArray("TALVO-W1") << QByteArrayList{"w_enc=wep", "w_pass=abc"} << m24 << m8 << kWep;
    // Boundary of the WPA minimum: 7 characters fail and 8 pass.
    QTest::addRow("wpa password of 7 fails")
        << QByteArray("QUORIX") << QByteArrayList{"w_pass=1234567"} << m24 << m8 << kWpa;
    QTest::addRow("wpa password of 8 passes")
        << QByteArray("QUORIX") << QByteArrayList{"w_pass=12345678"} << m24 << m8 << QByteArray();
    // Any encryption text containing "wpa" gets the minimum, so "short" (5 characters) fails under
    // wpa2.
    QTest::addRow("wpa2 takes the WPA rule")
        << QByteArray("QUORIX") << QByteArrayList{"w_enc=wpa2", "w_pass=short"} << m24 << m8
        << kWpa;
    // A text naming both words meets both rules: a WEP key that passes is still held to WPA's.
    QTest::addRow("wep/wpa with a 5-character key fails the WPA rule")
        << QByteArray("QUORIX") << QByteArrayList{"w_enc=wep/wpa", "w_pass=12345"} << m24 << m8
        << kWpa;
    // Thirteen characters is an allowed WEP length and is at least 8, so both rules pass.
    QTest::addRow("wep/wpa with a 13-character key passes")
        << QByteArray("QUORIX") << QByteArrayList{"w_enc=wep/wpa", "w_pass=1234567890123"} << m24
        << m8 << QByteArray();
    // Seven characters breaks both rules, and the WEP message is returned, so the WEP length check
    // runs before the WPA one.
    QTest::addRow("wep/wpa with a 7-character key fails the WEP rule first")
        << QByteArray("QUORIX") << QByteArrayList{"w_enc=wpa+wep", "w_pass=1234567"} << m24 << m8
        << kWep;
    // An open network has no password rule, even for an empty password.
    QTest::addRow("open with empty password")
        << QByteArray("QUORIX") << QByteArrayList{"w_enc=open", "w_pass="} << m24 << m8
        << QByteArray();
    // The access-point-with-DHCP rule is also broken here, yet the WEP message wins.
    QTest::addRow("WEP fault before AP+DHCP rule")
        << QByteArray("QUORIX")
        << QByteArrayList{"w_enc=wep", "w_pass=abc", "w_ap=yes", "eth_dhcp=yes",
                          "eth_ip=",   "eth_mask=",  "eth_gw="}
        << m24 << m8 << kWep;
    // On the other model the empty SSID is also a fault, but the WPA message is returned first.
    QTest::addRow("WPA fault before SSID rule")
        << QByteArray("TALVO-W1") << QByteArrayList{"w_ssid=", "w_pass=1234567"} << m24 << m8
        << kWpa;
}

void SettingsValidationTest::addQuorixRows()
{
    const QByteArray m24 = "255.255.255.0";
    const QByteArray m16 = "255.255.0.0";
    // Clears all three Ethernet address fields, which lets several rules pass without checking
    // masks.
    const QByteArrayList noEthernet = {"eth_ip=", "eth_mask=", "eth_gw="};
    const QByteArrayList apMode = {"w_ap=yes", "w_ip=192.168.0.1", "w_mask=255.255.255.0",
                                   "w_gw=192.168.0.1"};

    // An access point with Ethernet on DHCP is refused whether or not Ethernet addresses are
    // present, as this row and the next show.
    QTest::addRow("AP with Ethernet DHCP, no Ethernet address")
        << QByteArray("QUORIX") << QByteArrayList{"w_ap=yes", "eth_dhcp=yes"} + noEthernet << m24
        << m24 << kApDhcp;
    QTest::addRow("AP with Ethernet DHCP and addresses")
        << QByteArray("QUORIX") << QByteArrayList{"w_ap=yes", "eth_dhcp=yes"} << m24 << m24
        << kApDhcp;
    // Only the exact word "yes" means AP mode, so this row passes even though Ethernet is on DHCP.
    QTest::addRow("'Yes' is not AP mode")
        << QByteArray("QUORIX") << QByteArrayList{"w_ap=Yes", "eth_dhcp=yes"} + noEthernet << m24
        << m24 << QByteArray();
    // With no Ethernet address the subnet rule cannot fail, even with both mask edits empty.
    QTest::addRow("no Ethernet address, any masks")
        << QByteArray("QUORIX") << noEthernet << QByteArray() << QByteArray() << QByteArray();
    QTest::addRow("no Ethernet address, equal masks")
        << QByteArray("QUORIX") << QByteArrayList{"eth_ip=", "eth_mask=", "eth_gw="} << m16 << m16
        << QByteArray();

    const QByteArrayList bothDhcp = {"w_dhcp=yes", "eth_dhcp=yes"};
    // With both sides on DHCP the rows expect the result to depend only on the mask edits: two /24
    // edits pass, and a /16 edit on either side fails.
    QTest::addRow("both DHCP, /24 masks")
        << QByteArray("QUORIX") << bothDhcp << m24 << m24 << QByteArray();
    QTest::addRow("both DHCP, Wifi mask /16")
        << QByteArray("QUORIX") << bothDhcp << m16 << m24 << kSameSubnet;
    QTest::addRow("both DHCP, Ethernet mask /16")
        << QByteArray("QUORIX") << bothDhcp << m24 << m16 << kSameSubnet;
    // The stand-in addresses are used whatever the record holds.
    QTest::addRow("both DHCP, record addresses in one subnet")
        << QByteArray("QUORIX") << bothDhcp + QByteArrayList{"w_ip=10.0.0.9", "eth_ip=10.0.0.2"}
        << m24 << m24 << QByteArray();

    const QByteArrayList ethSame = {"eth_ip=192.168.0.20", "eth_mask=255.255.255.0",
                                    "eth_gw=192.168.0.1"};
    const QByteArrayList ethOther = {"eth_ip=192.168.2.20", "eth_mask=255.255.255.0",
                                     "eth_gw=192.168.2.1"};
    QTest::addRow("AP, Ethernet in the AP subnet")
        << QByteArray("QUORIX") << apMode + ethSame << m24 << m24 << kSameSubnet;
    QTest::addRow("AP, Ethernet in another subnet")
        << QByteArray("QUORIX") << apMode + ethOther << m24 << m24 << QByteArray();
    // Turning w_dhcp on in AP mode does not disturb a setup whose Ethernet is in another subnet.
    QTest::addRow("AP with 'Change subnet' on, Ethernet elsewhere")
        << QByteArray("QUORIX") << apMode + ethOther + QByteArrayList{"w_dhcp=yes"} << m24 << m24
        << QByteArray();
    QTest::addRow("client, static addresses in one subnet")
        << QByteArray("QUORIX") << ethSame << m24 << m24 << kSameSubnet;
    // The record's Ethernet lies in another subnet, yet an empty Ethernet mask edit still gives
    // the subnet message. The next row shows the same for an empty Wifi edit.
    QTest::addRow("empty Ethernet mask edit")
        << QByteArray("QUORIX") << apMode + ethOther << m24 << QByteArray() << kSameSubnet;
    QTest::addRow("empty Wifi mask edit")
        << QByteArray("QUORIX") << QByteArrayList{} << QByteArray() << m24 << kSameSubnet;
    // An empty SSID is accepted on this model but refused on the other one.
    QTest::addRow("QUORIX needs no SSID")
        << QByteArray("QUORIX") << QByteArrayList{"w_ssid="} << m24 << m24 << QByteArray();
}

namespace {

// One case of the address and limit tables: the record's changes and the message expected.
struct Row {
    // Printed through "%s" in addRows, so a '%' in a name shows literally.
    const char* name;
    QByteArray model;
    QByteArrayList changes;
    // An empty message means the row expects no result.
    QByteArray message;
};

// The array size is a template parameter so a built-in array of any length can be passed. Every
// row in one call shares the same two mask edits.
template <std::size_t N>
void addRows(const Row (&rows)[N], const QByteArray& wifiMask, const QByteArray& ethernetMask)
{
    for (const Row& row : rows)
        QTest::addRow("%s", row.name)
            << row.model << row.changes << wifiMask << ethernetMask << row.message;
}

} // namespace

void SettingsValidationTest::addAddressRows()
{
    const QByteArray m24 = "255.255.255.0";
    const QByteArray m8 = "255.0.0.0";
    const Row rows[] = {
        {"Ethernet IP", "QUORIX", {"eth_ip=10.0.0.256"}, "Invalid IP address (Ethernet)"},
        {"Ethernet IP 0.0.0.0", "QUORIX", {"eth_ip=0.0.0.0"}, "Invalid IP address (Ethernet)"},
        {"Ethernet IP empty", "QUORIX", {"eth_ip="}, "Invalid IP address (Ethernet)"},
        {"Ethernet mask", "QUORIX", {"eth_mask=255.0.255.0"}, "Invalid Netmask (Ethernet)"},
        {"Ethernet gateway", "QUORIX", {"eth_gw=10.0.0"}, "Invalid Gateway address (Ethernet)"},
        {"Ethernet IP before mask and gateway",
         "QUORIX",
         {"eth_ip=x", "eth_mask=x", "eth_gw=x"},
         "Invalid IP address (Ethernet)"},
        {"Ethernet mask before gateway",
         "QUORIX",
         {"eth_mask=x", "eth_gw=x"},
         "Invalid Netmask (Ethernet)"},
        {"Ethernet before Wifi",
         "QUORIX",
         {"eth_gw=x", "w_ip=x"},
         "Invalid Gateway address (Ethernet)"},
        {"Ethernet on DHCP not checked", "QUORIX", {"eth_dhcp=yes", "eth_mask=x"}, ""},
        {"Ethernet checked only when DHCP is 'no'", "QUORIX", {"eth_dhcp=", "eth_gw=x"}, ""},
        {"Wifi IP", "QUORIX", {"w_ip=192.168.0"}, "Invalid IP address (Wifi)"},
        {"Wifi IP broadcast", "QUORIX", {"w_ip=255.255.255.255"}, "Invalid IP address (Wifi)"},
        {"Wifi mask", "QUORIX", {"w_mask=255.255.255.1"}, "Invalid Netmask (Wifi)"},
        {"Wifi gateway", "QUORIX", {"w_gw=192.168.0.1 "}, "Invalid Gateway address (Wifi)"},
        {"Wifi mask before gateway", "QUORIX", {"w_mask=", "w_gw="}, "Invalid Netmask (Wifi)"},
        {"Wifi on DHCP not checked", "QUORIX", {"w_dhcp=yes", "w_ip=x"}, ""},
        {"Wifi checked only when DHCP is 'no'", "QUORIX", {"w_dhcp=NO", "w_ip=x"}, ""},
        {"Wifi in AP mode not checked", "QUORIX", {"w_ap=yes", "w_ip=192.168.0.1", "w_gw=x"}, ""},
        {"Wifi check before subnet rule",
         "QUORIX",
         {"eth_ip=192.168.0.20", "eth_mask=255.255.255.0", "eth_gw=192.168.0.1", "w_mask=0.0.0.0"},
         "Invalid Netmask (Wifi)"},
        {"other model IP", "TALVO-W1", {"w_ip=192.168.00.10"}, "Invalid IP address"},
        {"other model mask", "TALVO-W1", {"w_mask=0.0.0.0"}, "Invalid Netmask"},
        {"other model gateway", "TALVO-W1", {"w_gw="}, "Invalid Gateway address"},
        {"other model, 'YES' is not DHCP",
         "TALVO-W1",
         {"w_dhcp=YES", "w_ip=x"},
         "Invalid IP address"},
        {"other model, empty DHCP word",
         "TALVO-W1",
         {"w_dhcp=", "w_gw=x"},
         "Invalid Gateway address"},
    };
    addRows(rows, m24, m8);
}

void SettingsValidationTest::addOtherModelRows()
{
    const QByteArray m24 = "255.255.255.0";
    // The other model requires a non-empty SSID.
    QTest::addRow("empty SSID") << QByteArray("TALVO-W1") << QByteArrayList{"w_ssid="} << m24 << m24
                                << kSsid;
    // Model names match case-sensitively, so "quorix" gets the other model's rules.
    QTest::addRow("model 'quorix' in lower case is another model")
        << QByteArray("quorix") << QByteArrayList{"w_ssid="} << m24 << m24 << kSsid;
    // The SSID check runs before the address checks.
    QTest::addRow("SSID before address checks")
        << QByteArray("TALVO-W1") << QByteArrayList{"w_ssid=", "w_ip=x"} << m24 << m24 << kSsid;
    // With DHCP "yes" the other model accepts any Wifi address text, even an empty mask.
    QTest::addRow("DHCP accepts any addresses")
        << QByteArray("TALVO-W1") << QByteArrayList{"w_dhcp=yes", "w_ip=x", "w_mask=", "w_gw=y"}
        << m24 << m24 << QByteArray();
    // The other model accepts AP mode with Ethernet DHCP, a bad Ethernet mask and empty mask
    // edits, because it checks none of them.
    QTest::addRow("Ethernet and subnets ignored")
        << QByteArray("TALVO-W1")
        << QByteArrayList{"w_ap=yes", "eth_dhcp=yes", "eth_ip=192.168.0.20", "eth_mask=x"}
        << QByteArray() << QByteArray() << QByteArray();
}

// What no device's Wi-Fi can use: checked only once every rule above has passed.
void SettingsValidationTest::addWifiLimitRows()
{
    const QByteArray m24 = "255.255.255.0";
    const QByteArray m8 = "255.0.0.0";
    // Boundary pairs: 32 and 33 SSID bytes, 63 and 64 WPA characters.
    const QByteArray ssid32 = "w_ssid=" + QByteArray(32, 's');
    const QByteArray ssid33 = "w_ssid=" + QByteArray(33, 's');
    const QByteArray wpa63 = "w_pass=" + QByteArray(63, 'p');
    const QByteArray wpa64 = "w_pass=" + QByteArray(64, 'p');
    const QByteArrayList noEthernet = {"eth_ip=", "eth_mask=", "eth_gw="};
    // These limits apply to both models after every earlier rule has passed, in the order SSID
    // length, WPA length, WEP hex. The hex rule covers only 10- and 26-character WEP keys, so
    // non-hex keys of 5 or 13 characters pass. Rows that join a list with noEthernet are built
    // with an explicit QByteArrayList, because a braced list cannot be concatenated.
    const Row rows[] = {
        {"SSID of 32 bytes passes", "QUORIX", {ssid32}, ""},
        {"SSID of 33 bytes fails", "QUORIX", {ssid33}, kSsidLong},
        {"SSID of 33 bytes fails on other model", "TALVO-W1", {ssid33}, kSsidLong},
        {"wpa password of 63 passes", "QUORIX", {wpa63}, ""},
        {"wpa password of 64 fails", "QUORIX", {wpa64}, kWpaLong},
        {"wpa2 password of 64 fails", "TALVO-W1", {"w_enc=wpa2", wpa64}, kWpaLong},
        {"open with a password of 64 passes", "QUORIX", {"w_enc=open", wpa64}, ""},
        {"wep key of 10 hex digits passes", "QUORIX", {"w_enc=wep", "w_pass=0123456789"}, ""},
        {"wep key of 26 hex digits in both cases passes",
         "QUORIX",
         {"w_enc=wep", "w_pass=0123456789abcdefABCDEF0a1b"},
         ""},
        {"wep key of 10 with a g fails", "QUORIX", {"w_enc=wep", "w_pass=012345678g"}, kWepHex},
        {"wep key of 10 with a space fails", "QUORIX", {"w_enc=wep", "w_pass=01234 6789"}, kWepHex},
        {"wep key of 26 with one letter past F fails",
         "TALVO-W1",
         {"w_enc=wep", "w_pass=0123456789abcdefABCDEF0a1G"},
         kWepHex},
        {"wep128 key of 26 not hex fails",
         "QUORIX",
         {"w_enc=wep128", "w_pass=" + QByteArray(26, 'k')},
         kWepHex},
        {"wep key of 5 not hex passes", "QUORIX", {"w_enc=wep", "w_pass=k!z k"}, ""},
        {"wep key of 13 not hex passes", "TALVO-W1", {"w_enc=wep", "w_pass=Office key 13"}, ""},
        // A text naming both meets both: a 26-character key passes WPA's length, then must be hex.
        {"wep/wpa key of 26 not hex fails",
         "QUORIX",
         {"w_enc=wep/wpa", "w_pass=" + QByteArray(26, 'k')},
         kWepHex},
        {"SSID limit before WPA limit", "QUORIX", {ssid33, wpa64}, kSsidLong},
        {"SSID limit before WEP hex rule",
         "QUORIX",
         {ssid33, "w_enc=wep", "w_pass=012345678g"},
         kSsidLong},

        // An earlier rule's message wins.
        {"WEP length before SSID limit", "QUORIX", {ssid33, "w_enc=wep", "w_pass=abc"}, kWep},
        {"AP+DHCP rule before WPA limit", "QUORIX",
         QByteArrayList{"w_ap=yes", "eth_dhcp=yes", wpa64} + noEthernet, kApDhcp},
        {"Ethernet address before SSID limit",
         "QUORIX",
         {ssid33, "eth_ip=x"},
         "Invalid IP address (Ethernet)"},
        {"same subnet before WEP hex rule",
         "QUORIX",
         {"w_enc=wep", "w_pass=012345678g", "eth_ip=192.168.0.20", "eth_mask=255.255.255.0",
          "eth_gw=192.168.0.1"},
         kSameSubnet},
        {"empty SSID before WPA limit", "TALVO-W1", {"w_ssid=", wpa64}, kSsid},
        {"other model's address before SSID limit",
         "TALVO-W1",
         {ssid33, "w_gw=x"},
         "Invalid Gateway address"},

        // Without Ethernet addresses the QUORIX rules accept at once; the limits still apply.
        {"QUORIX without Ethernet addresses: SSID limit", "QUORIX",
         QByteArrayList{ssid33} + noEthernet, kSsidLong},
        {"QUORIX without Ethernet addresses: WPA limit", "QUORIX",
         QByteArrayList{wpa64} + noEthernet, kWpaLong},
        {"QUORIX without Ethernet addresses: WEP hex rule", "QUORIX",
         QByteArrayList{"w_enc=wep", "w_pass=012345678g"} + noEthernet, kWepHex},
        {"QUORIX without Ethernet addresses: limits met pass", "QUORIX",
         QByteArrayList{ssid32, wpa63} + noEthernet, ""},
    };
    addRows(rows, m24, m8);
}

void SettingsValidationTest::validate()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArrayList, changes);
    QFETCH(QByteArray, wifiMask);
    QFETCH(QByteArray, ethernetMask);
    QFETCH(QByteArray, message);

    // Builds the record from the row's model, so both models share acceptedRecord.
    const WebServer record = withChanges(acceptedRecord(model.constData()), changes);
    // Taken before the call so the last comparison can catch any change validate_settings makes to
    // the record.
    const WebServer copy = record;

    const std::optional<std::string> result =
        validate_settings(record, wifiMask.toStdString(), ethernetMask.toStdString());

    // Needs the next check as well: value_or("") alone cannot tell an accepted result from a
    // returned empty message.
    QCOMPARE(QByteArray::fromStdString(result.value_or("")), message);
    QCOMPARE(result.has_value(), !message.isEmpty());
    QCOMPARE(fieldsOf(record), fieldsOf(copy));
}

void SettingsValidationTest::sendInputs_data()
{
    QTest::addColumn<QString>("adminPassword");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("expected"); // empty: accepted

    // The rows allow four characters and refuse five.
    const QString tooLong = "The password must contain at most 4 characters";
    const QString passwordChars = "The password must contain only printable ASCII characters";
    const QString settingChars = "Network settings must contain only printable ASCII characters";
    // Eight settings. The "euro sign" row also gives eight, so its fault sits in the last one.
    const QStringList plain = {"Office", "secret123", "10.0.0.2", "255.0.0.0", "", "", "", ""};
    QTest::addRow("4 characters") << "1234" << plain << "";
    QTest::addRow("empty password") << "" << plain << "";
    QTest::addRow("5 characters") << "12345" << plain << tooLong;
    // A five-character password with a tab gets the length message, so length is checked before
    // characters.
    QTest::addRow("5 characters with a bad one: length first") << "p\tass" << plain << tooLong;
    // "päss" is four characters but five bytes once converted to UTF-8, and the row expects the
    // character message, not the length one.
    QTest::addRow("4 characters, one not ASCII (5 bytes)")
        << QString::fromUtf8("päss") << plain << passwordChars;
    // Space and tilde are the lowest and highest printable ASCII characters, and DEL (0x7F) two
    // rows down is just past the range.
    QTest::addRow("space and tilde") << " ~ab" << plain << "";
    QTest::addRow("tab in password") << "a\tb" << plain << passwordChars;
    QTest::addRow("DEL in password") << QString(QChar(0x7F)) << plain << passwordChars;
    // A bad password is reported even when a setting is also bad.
    QTest::addRow("password checked before settings")
        << "a\tb" << QStringList{QString::fromUtf8("Café")} << passwordChars;
    QTest::addRow("accent in SSID")
        << "1234" << QStringList{QString::fromUtf8("Café")} << settingChars;
    QTest::addRow("euro sign in the last setting")
        << "1234" << QStringList{"a", "b", "c", "d", "e", "f", "g", QString::fromUtf8("5€")}
        << settingChars;
    QTest::addRow("line feed in a setting") << "1234" << QStringList{"secret\n123"} << settingChars;
}

void SettingsValidationTest::sendInputs()
{
    QFETCH(QString, adminPassword);
    QFETCH(QStringList, settings);
    QFETCH(QString, expected);
    std::vector<std::string> texts;
    // toStdString gives UTF-8, so "Café" and "5€" reach send_input_fault as bytes outside ASCII.
    for (const QString& setting : settings)
        texts.push_back(setting.toStdString());
    const std::optional<std::string> fault = send_input_fault(adminPassword.toStdString(), texts);
    QCOMPARE(QString::fromStdString(fault.value_or("")), expected);
}

// QTEST_APPLESS_MAIN creates no application object, which these checks do not need.
QTEST_APPLESS_MAIN(SettingsValidationTest)
#include "tst_settings_validation.moc"
