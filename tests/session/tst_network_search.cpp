// The paced search of networks past a router, against a send that records what it is given.

#include "session/network_search.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace nimbrel;

namespace {

SearchEntry entry(const char* text, AddressValue first, AddressValue last, bool network = false)
{
    return {text, first, last, network};
}

struct Recorder {
    std::vector<AddressValue> sent;
    AddressValue refused = 0; // this address fails, as one without a route does
    NetworkSearch search{[this](AddressValue address) {
        if (address == refused)
            throw std::runtime_error("Network is unreachable");
        sent.push_back(address);
    }};
};

} // namespace

class NetworkSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstBatchAtOnce_restOnTheTimer();
    void addressNamedTwice_sentOnce();
    void refusedAddress_othersStillGo();
    void entryNaming_theLastSearchedWins();
};

void NetworkSearchTest::firstBatchAtOnce_restOnTheTimer()
{
    Recorder r;
    QSignalSpy finished(&r.search, &NetworkSearch::finished);
    r.search.search({entry("10.0.0.0/26", 0x0A000000u, 0x0A00003Fu, true)});
    // 62 addresses: a batch goes out at once, the others wait for the event loop.
    QCOMPARE(static_cast<int>(r.sent.size()), NetworkSearch::kBatch);
    QCOMPARE(r.search.pending(), 62 - NetworkSearch::kBatch);
    QVERIFY(finished.wait(2000));
    QCOMPARE(r.sent.size(), std::size_t(62));
    QCOMPARE(r.sent.front(), 0x0A000001u);
    QCOMPARE(r.sent.back(), 0x0A00003Eu);
    QVERIFY(std::is_sorted(r.sent.begin(), r.sent.end()));
    QCOMPARE(finished[0][0].toInt(), 62);
    QCOMPARE(finished[0][1].toInt(), 0);
    QVERIFY(!r.search.isRunning());
}

void NetworkSearchTest::addressNamedTwice_sentOnce()
{
    Recorder r;
    QSignalSpy finished(&r.search, &NetworkSearch::finished);
    r.search.search({entry("10.0.0.1-40", 0x0A000001u, 0x0A000028u)});
    // Searched again while the first is still going out: nothing is queued twice.
    r.search.search({entry("10.0.0.30-50", 0x0A00001Eu, 0x0A000032u)});
    QVERIFY(finished.wait(2000));
    QCOMPARE(r.sent.size(), std::size_t(50));
    std::vector<AddressValue> unique = r.sent;
    std::sort(unique.begin(), unique.end());
    QVERIFY(std::adjacent_find(unique.begin(), unique.end()) == unique.end());
}

void NetworkSearchTest::refusedAddress_othersStillGo()
{
    Recorder r;
    r.refused = 0x0A000002u;
    QSignalSpy finished(&r.search, &NetworkSearch::finished);
    r.search.search({entry("10.0.0.1-3", 0x0A000001u, 0x0A000003u)});
    QCOMPARE(finished.size(), 1); // three addresses: one batch, finished at once
    QCOMPARE(r.sent, (std::vector<AddressValue>{0x0A000001u, 0x0A000003u}));
    QCOMPARE(finished[0][0].toInt(), 2);
    QCOMPARE(finished[0][1].toInt(), 1);
    QCOMPARE(finished[0][2].value<std::string>(), std::string("Network is unreachable"));
}

void NetworkSearchTest::entryNaming_theLastSearchedWins()
{
    Recorder r;
    QVERIFY(r.search.entryNaming(0x0A000005u) == nullptr);
    r.search.search({entry("10.0.0.0/24", 0x0A000000u, 0x0A0000FFu, true)});
    r.search.search({entry("10.0.0.5", 0x0A000005u, 0x0A000005u)});
    QCOMPARE(r.search.entryNaming(0x0A000005u)->text, std::string("10.0.0.5"));
    QCOMPARE(r.search.entryNaming(0x0A000006u)->text, std::string("10.0.0.0/24"));
    QVERIFY(r.search.entryNaming(0x0A000100u) == nullptr);
    // Searched again, the wider one is the last searched.
    r.search.search({entry("10.0.0.0/24", 0x0A000000u, 0x0A0000FFu, true)});
    QCOMPARE(r.search.entryNaming(0x0A000005u)->text, std::string("10.0.0.0/24"));
}

QTEST_GUILESS_MAIN(NetworkSearchTest)
#include "tst_network_search.moc"
