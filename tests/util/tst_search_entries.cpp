// What a user may type to search a network past a router, and what each entry sends to.

#include "util/search_entries.h"

#include <QStringList>
#include <QTest>

using namespace nimbrel;

namespace {

// "first..last (n sent)" for every entry, or the fault.
QString described(const ParsedSearchEntries& parsed)
{
    // A fault replaces the whole description, so each row expects either the fault's text or the
    // ranges, never both.
    if (!parsed.fault.empty())
        return QString::fromStdString(parsed.fault);
    QStringList parts;
    // The count is of the addresses search_addresses returns, which for a network can be fewer
    // than the range shown.
    for (const SearchEntry& entry : parsed.entries)
        parts << QStringLiteral("%1..%2 (%3 sent)")
                     .arg(QString::fromStdString(int_to_ip(entry.first)),
                          QString::fromStdString(int_to_ip(entry.last)))
                     .arg(search_addresses(entry).size());
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Covers single entries, lists of entries, which addresses a network leaves out, and how
// overlapping entries are merged.
class SearchEntriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entry_data();
    void entry();
    void entries_data();
    void entries();
    void network_leavesOutItsOwnAddresses();
    void overlappingEntries_sendToEachAddressOnce();
};

void SearchEntriesTest::entry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    // The shared fault text for anything that is not shaped like an entry; %1 is the entry as
    // typed.
    const QString notAnEntry = QStringLiteral(
        "\"%1\" is not an address (10.20.0.15), a range (10.20.0.10-60) or a network "
        "(10.20.0.0/24)");
    QTest::addRow("address") << "10.20.0.15"
                             << "10.20.0.15..10.20.0.15 (1 sent)";
    // Blanks and tabs around an entry are trimmed before it is read.
    QTest::addRow("blanks around") << "  10.20.0.15\t"
                                   << "10.20.0.15..10.20.0.15 (1 sent)";
    // The last-octet form keeps the first three octets of the start: 10 to 60 gives 60 - 10 + 1 =
    // 51 addresses.
    QTest::addRow("range by last octet") << "10.20.0.10-60"
                                         << "10.20.0.10..10.20.0.60 (51 sent)";
    QTest::addRow("range by addresses") << "10.20.0.10-10.20.0.60"
                                        << "10.20.0.10..10.20.0.60 (51 sent)";
    // A range sends to every address it holds, its .255 and .0 included: 250 to 255 gives 6, then
    // 0 to 5 gives 6, 12 in all.
    QTest::addRow("range across a /24") << "10.20.0.250-10.20.1.5"
                                        << "10.20.0.250..10.20.1.5 (12 sent)";
    QTest::addRow("range of one") << "10.20.0.7-7"
                                  << "10.20.0.7..10.20.0.7 (1 sent)";
    // A network leaves out its first and last address: 256 - 2 = 254.
    QTest::addRow("network /24") << "10.20.0.0/24"
                                 << "10.20.0.0..10.20.0.255 (254 sent)";
    // A /20 names 4096 addresses, 4094 of them sent; this is the size limit for one entry.
    QTest::addRow("network /20: the largest") << "10.20.0.0/20"
                                              << "10.20.0.0..10.20.15.255 (4094 sent)";
    // Host bits are cleared, so .77/24 gives the same network as .0/24.
    QTest::addRow("network given by a host in it") << "10.20.0.77/24"
                                                   << "10.20.0.0..10.20.0.255 (254 sent)";
    // For /31 and /32 no address is left out: 2 and 1 are sent.
    QTest::addRow("network /31: both addresses") << "10.20.0.4/31"
                                                 << "10.20.0.4..10.20.0.5 (2 sent)";
    QTest::addRow("network /32") << "10.20.0.4/32"
                                 << "10.20.0.4..10.20.0.4 (1 sent)";
    // A range may name as many addresses as a /20 and, keeping its ends, sends all 4096.
    QTest::addRow("range of 4096") << "10.20.0.0-10.20.15.255"
                                   << "10.20.0.0..10.20.15.255 (4096 sent)";

    // Blanks alone ask for an entry instead of naming one as faulty.
    QTest::addRow("empty") << "   "
                           << "Type an address, a range or a network";
    QTest::addRow("octet above 255") << "10.20.0.300" << notAnEntry.arg("10.20.0.300");
    QTest::addRow("three octets") << "10.20.0" << notAnEntry.arg("10.20.0");
    // An octet with a leading zero is refused rather than read as 15.
    QTest::addRow("leading zero") << "10.20.0.015" << notAnEntry.arg("10.20.0.015");
    QTest::addRow("host name") << "printer.local" << notAnEntry.arg("printer.local");
    QTest::addRow("prefix above 32") << "10.20.0.0/33" << notAnEntry.arg("10.20.0.0/33");
    QTest::addRow("prefix missing") << "10.20.0.0/" << notAnEntry.arg("10.20.0.0/");
    QTest::addRow("mask instead of prefix")
        << "10.20.0.0/255.255.255.0" << notAnEntry.arg("10.20.0.0/255.255.255.0");
    QTest::addRow("last octet above 255") << "10.20.0.10-256" << notAnEntry.arg("10.20.0.10-256");
    QTest::addRow("range of words") << "a-b" << notAnEntry.arg("a-b");
    // A backwards range gets its own message, not the shared one.
    QTest::addRow("range backwards") << "10.20.0.60-10"
                                     << "\"10.20.0.60-10\": the range ends before it starts";
    QTest::addRow("network /19: too many")
        << "10.20.0.0/19"
        << "\"10.20.0.0/19\" names 8192 addresses: at most 4096 an entry (a /20)";
    QTest::addRow("range of 4097")
        << "10.20.0.0-10.20.16.0"
        << "\"10.20.0.0-10.20.16.0\" names 4097 addresses: at most 4096 an entry (a /20)";
    // Special-use blocks are refused even as a single address.
    QTest::addRow("unspecified")
        << "0.0.0.0"
        << "\"0.0.0.0\" holds unspecified addresses, which no device answers from";
    QTest::addRow("loopback")
        << "127.0.0.1"
        << "\"127.0.0.1\" holds loopback addresses, which no device answers from";
    // A range is refused as a whole when any of its addresses falls in such a block, here its last
    // four.
    QTest::addRow("range running into loopback")
        << "126.255.255.250-127.0.0.3"
        << "\"126.255.255.250-127.0.0.3\" holds loopback addresses, which no device answers from";
    QTest::addRow("multicast") << "224.0.0.0/24"
                               << "\"224.0.0.0/24\" holds multicast addresses, which no device "
                                  "answers from";
    QTest::addRow("reserved") << "240.0.0.1"
                              << "\"240.0.0.1\" holds reserved addresses, which no device answers "
                                 "from";
    QTest::addRow("limited broadcast")
        << "255.255.255.255"
        << "\"255.255.255.255\" holds broadcast addresses, which no device answers from";
}

void SearchEntriesTest::entry()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QCOMPARE(described(parse_search_entry(typed.toStdString())), result);
}

void SearchEntriesTest::entries_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    // Commas, blanks and line feeds all separate entries; the /30 names .0 to .3 and sends only .1
    // and .2.
    QTest::addRow("separated by commas, blanks and lines")
        << "10.20.0.5, 10.20.1.0/30\n10.20.2.1-3"
        << "10.20.0.5..10.20.0.5 (1 sent); 10.20.1.0..10.20.1.3 (2 sent); "
           "10.20.2.1..10.20.2.3 (3 sent)";
    QTest::addRow("first fault wins")
        << "10.20.0.5 bogus 127.0.0.1"
        << "\"bogus\" is not an address (10.20.0.15), a range (10.20.0.10-60) or a network "
           "(10.20.0.0/24)";
    QTest::addRow("nothing typed") << " ,\n "
                                   << "Type an address, a range or a network";
    // The limit in all is counted by the addresses each entry names, 4 × 4096 = 16384, not by the
    // 4094 each one sends.
    QTest::addRow("four /20s: the most in all")
        << "10.0.0.0/20 10.0.16.0/20 10.0.32.0/20 10.0.48.0/20"
        << "10.0.0.0..10.0.15.255 (4094 sent); 10.0.16.0..10.0.31.255 (4094 sent); "
           "10.0.32.0..10.0.47.255 (4094 sent); 10.0.48.0..10.0.63.255 (4094 sent)";
    // The one extra address makes 16385, one past the limit, though it is well within one entry's
    // own.
    QTest::addRow("a fifth entry is one too many")
        << "10.0.0.0/20 10.0.16.0/20 10.0.32.0/20 10.0.48.0/20 10.0.64.1"
        << "The entries name 16385 addresses: at most 16384 in all";
}

void SearchEntriesTest::entries()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QCOMPARE(described(parse_search_entries(typed.toStdString())), result);
}

void SearchEntriesTest::network_leavesOutItsOwnAddresses()
{
    const std::vector<AddressValue> sent =
        search_addresses(parse_search_entry("192.168.7.0/30").entries.at(0));
    QCOMPARE(sent, (std::vector<AddressValue>{0xC0A80701u, 0xC0A80702u}));
}

void SearchEntriesTest::overlappingEntries_sendToEachAddressOnce()
{
    // The range 3..5, the /29 that sends 1..6, and 4 again.
    const ParsedSearchEntries parsed = parse_search_entries("10.1.0.3-5 10.1.0.0/29 10.1.0.4");
    QVERIFY(parsed.fault.empty());
    // 3, 4, 5 from the range, then 1, 2, 6 from the network; 10.1.0.4 again adds nothing.
    QCOMPARE(search_addresses(parsed.entries),
             (std::vector<AddressValue>{0x0A010003u, 0x0A010004u, 0x0A010005u, 0x0A010001u,
                                        0x0A010002u, 0x0A010006u}));
}

// No application object is created, as every check works on parsed values alone.
QTEST_APPLESS_MAIN(SearchEntriesTest)
#include "tst_search_entries.moc"
