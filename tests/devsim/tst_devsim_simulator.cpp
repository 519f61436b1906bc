#include "devsim/simulator.h"

#include "test_files.h"
#include "util/address.h"
#include "util/text.h"
#include "write_messages.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::devsim;
using namespace nimbrel::devsim::testing;
using namespace std::chrono_literals;
using nimbrel::testing::readFile;

namespace {

// Every datagram comes from this address and port, and every reply must be sent back to them.
const AddressValue tool = ip_to_int("10.101.255.254");
constexpr std::uint16_t tool_port = 12340;
const AddressValue first_device = ip_to_int("10.101.0.1");
// A default time point. Tests add durations to it to reach the moments they check.
const Clock::time_point start{};

std::vector<DeviceInfo> make_devices(int count, int older = 0, const std::string& password = "1234")
{
    std::vector<DeviceInfo> devices;
    for (int i = 0; i < count; ++i) {
        DeviceInfo d;
        d.address = first_device + static_cast<AddressValue>(i);
        d.identifier = "TVX-" + std::to_string(i + 1);
        d.settings = default_settings(d.address);
        d.admin_password = password;
        d.older_firmware = i >= count - older;
        devices.push_back(d);
    }
    return devices;
}

Datagram datagram(const std::string& bytes, AddressValue destination)
{
    // The destination is the only field that varies. The source is always the tool.
    return Datagram{bytes, tool, tool_port, destination};
}

// Feeds a whole write; returns every reply it produced.
std::vector<Reply> send_all(Simulator& sim, const std::vector<std::string>& messages,
                            Clock::time_point now = start)
{
    std::vector<Reply> replies;
    for (const auto& message : messages) {
        auto result = sim.handle(datagram(message, 0xFFFFFFFFu), now);
        replies.insert(replies.end(), result.replies.begin(), result.replies.end());
    }
    return replies;
}

QStringList files_under(const QString& dir)
{
    QStringList files;
    // Recurses and includes hidden files, but lists only files, so a comparison with an empty list
    // means nothing at all was written.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    return files;
}

} // namespace

// QTest runs each private slot as a test function, with each _data slot supplying its rows.
class DevsimSimulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void getNetwork_data();
    void getNetwork();
    void writeWithRightPassword_data();
    void writeWithRightPassword();
    void writeRefused_data();
    void writeRefused();
    void messageForAnotherDevice();
    void restartSilence();
    void garbageIgnored_data();
    void garbageIgnored();
};

void DevsimSimulatorTest::search_data()
{
    // full counts replies from devices with current firmware and short_ counts those with older
    // firmware.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("older");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("full");
    QTest::addColumn<int>("short_");

    QTest::addRow("one device, broadcast") << 1 << 0 << "255.255.255.255" << 1 << 0;
    // Five devices with the last two older: three full replies and two short ones.
    QTest::addRow("five devices, two older") << 5 << 2 << "255.255.255.255" << 3 << 2;
    QTest::addRow("all older") << 3 << 3 << "255.255.255.255" << 0 << 3;
    QTest::addRow("subnet broadcast") << 4 << 0 << "10.101.255.255" << 4 << 0;
    QTest::addRow("sent to one device") << 4 << 0 << "10.101.0.3" << 1 << 0;
    // A unicast search to an address no device holds gets no reply.
    QTest::addRow("sent to an address no device has") << 4 << 0 << "10.101.0.200" << 0 << 0;
    QTest::addRow("4096 devices") << 4096 << 0 << "255.255.255.255" << 4096 << 0;
}

void DevsimSimulatorTest::search()
{
    QFETCH(int, count);
    QFETCH(int, older);
    QFETCH(QString, destination);
    QFETCH(int, full);
    QFETCH(int, short_);

    const auto devices = make_devices(count, older);
    SimulatorConfig config;
    // The "subnet broadcast" row is answered by all four devices only because this address is
    // configured as a broadcast address.
    config.broadcast_addresses = {ip_to_int("10.101.255.255")};
    Simulator sim(devices, config);
    const auto result =
        sim.handle(datagram("find_QUORIX", ip_to_int(destination.toStdString())), start);

    QCOMPARE(result.replies.size(), std::size_t(full + short_));
    int full_seen = 0;
    for (const auto& reply : result.replies) {
        // Every reply must come from a device the simulator knows.
        const DeviceInfo* device = sim.device(reply.from);
        QVERIFY(device);
        QCOMPARE(reply.to, tool);
        QCOMPARE(reply.to_port, tool_port);
        const auto parts = split_string(reply.bytes, ';');
        QVERIFY(contains(reply.bytes, "im_QUORIX"));
        // Older firmware sends fewer than 18 fields, so only full replies have their fields
        // checked.
        if (device->older_firmware) {
            QVERIFY(parts.size() < 18);
            continue;
        }
        ++full_seen;
        QCOMPARE(parts.size(), std::size_t(18));
        QVERIFY(reply.bytes.ends_with(';'));
        QCOMPARE(parts[1], device->model);
        QCOMPARE(parts[2], device->identifier);
        QCOMPARE(parts[15], int_to_ip(reply.from)); // eth_ip defaults to the device's address
    }
    QCOMPARE(full_seen, full);
    // The unicast row must be answered by the addressed device itself.
    if (destination == u"10.101.0.3") {
        QCOMPARE(int_to_ip(result.replies.front().from), std::string("10.101.0.3"));
    }
}

void DevsimSimulatorTest::getNetwork_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("secondIgnores"); // 10.101.0.2 is set not to answer get_network
    QTest::addColumn<bool>("answered");

    // Only a unicast to an existing device is answered. Broadcasts, an unknown address and
    // "GET_NETWORK" in upper case get nothing.
    QTest::addRow("to a device") << QByteArray("get_network") << "10.101.0.2" << false << true;
    QTest::addRow("to the first device")
        << QByteArray("get_network") << "10.101.0.1" << false << true;
    QTest::addRow("to an address without device")
        << QByteArray("get_network") << "10.101.0.9" << false << false;
    QTest::addRow("broadcast") << QByteArray("get_network") << "255.255.255.255" << false << false;
    QTest::addRow("subnet broadcast")
        << QByteArray("get_network") << "10.101.255.255" << false << false;
    QTest::addRow("lower case word") << QByteArray("GET_NETWORK") << "10.101.0.2" << false << false;
    QTest::addRow("to a device set not to answer")
        << QByteArray("get_network") << "10.101.0.2" << true << false;
    QTest::addRow("beside a device set not to answer")
        << QByteArray("get_network") << "10.101.0.3" << true << true;
}

void DevsimSimulatorTest::getNetwork()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, destination);
    QFETCH(bool, secondIgnores);
    QFETCH(bool, answered);

    auto devices = make_devices(3);
    devices[1].answers_get_network = !secondIgnores;
    Simulator sim(devices, {});
    const AddressValue to = ip_to_int(destination.toStdString());
    const auto result = sim.handle(datagram(text.toStdString(), to), start);

    QCOMPARE(result.replies.size(), std::size_t(answered ? 1 : 0));
    // The two checks that follow show the silenced device still answers the search (three replies)
    // and still accepts a write.
    if (secondIgnores) {
        // It is silent on get_network only: it still answers searches and takes writes.
        QCOMPARE(sim.handle(datagram("find_QUORIX", 0xFFFFFFFFu), start).replies.size(),
                 std::size_t(3));
        // "1234" matches make_devices' default password, so the write must succeed.
        const auto verdict = send_all(sim, scrambled(plain_write("10.101.0.2", {}), "1234"));
        QCOMPARE(verdict.size(), std::size_t(1));
        QCOMPARE(verdict.front().bytes, std::string("Success"));
    }
    if (!answered) {
        return;
    }
    const Reply& reply = result.replies.front();
    QCOMPARE(reply.from, to);
    QCOMPARE(reply.to, tool);
    QCOMPARE(reply.to_port, tool_port);
    const auto parts = split_string(reply.bytes, ';');
    // Thirteen fields. Before any write, index 10 holds the device's own address.
    QCOMPARE(parts.size(), std::size_t(13));
    QCOMPARE(parts[0], std::string("network_response"));
    QCOMPARE(parts[10], int_to_ip(to));
}

void DevsimSimulatorTest::writeWithRightPassword_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("key");

    // A device without a password accepts a write scrambled with an empty key.
    QTest::addRow("no password") << QByteArray("") << QByteArray("");
    QTest::addRow("one character") << QByteArray("7") << QByteArray("7");
    QTest::addRow("two characters") << QByteArray("ab") << QByteArray("ab");
    QTest::addRow("three characters") << QByteArray("x9z") << QByteArray("x9z");
    QTest::addRow("four characters") << QByteArray("1234") << QByteArray("1234");
    // '1' against the target's leading '1' gives zero bytes in the scrambled text.
    QTest::addRow("zero bytes in scrambled text") << QByteArray("10.1") << QByteArray("10.1");
    // "12" scrambles exactly as "1212" does, so the device cannot tell them apart.
    QTest::addRow("equivalent shorter key") << QByteArray("1212") << QByteArray("12");
}

void DevsimSimulatorTest::writeWithRightPassword()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, key);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto devices = make_devices(2, 0, password.toStdString());
    // The first value is the restart length and the second the directory for written files. Here
    // that is a temporary directory, so the disk can be checked.
    Simulator sim(devices, {3000ms, dir.path().toStdString(), {}});
    const std::string target = "10.101.0.2";
    const auto plain = plain_write(target, WriteValues{});

    const auto replies = send_all(sim, scrambled(plain, key.toStdString()));

    // A whole write gives exactly one reply, sent by the target device to the tool.
    QCOMPARE(replies.size(), std::size_t(1));
    QCOMPARE(replies.front().bytes, std::string("Success"));
    QCOMPARE(int_to_ip(replies.front().from), target);
    QCOMPARE(replies.front().to, tool);
    const auto* stored = sim.files(ip_to_int(target));
    QVERIFY(stored);
    QCOMPARE(stored->size(), plain.size());
    for (const auto& message : plain) {
        const auto path = path_of(message);
        QCOMPARE(stored->at(path), content_of(message));
        const QString on_disk = dir.path() + u'/' + QString::fromStdString(target + path);
        QCOMPARE(readFile(on_disk), QByteArray::fromStdString(content_of(message)));
    }
    // The disk holds exactly one file per message, so nothing else was created.
    QCOMPARE(files_under(dir.path()).size(), plain.size());

    // The device now reports what was written, from after its restart on.
    const auto later = start + 3000ms;
    const auto settings = sim.handle(datagram("get_network", ip_to_int(target)), later);
    QCOMPARE(settings.replies.size(), std::size_t(1));
    QCOMPARE(settings.replies.front().bytes,
             std::string("network_response;no;Lab;wpa;pa55word;no;192.168.7.20;255.255.255.0;"
                         "192.168.7.1;yes;10.101.3.3;255.255.0.0;10.101.255.254;"));
    const auto search = sim.handle(datagram("find_QUORIX", 0xFFFFFFFFu), later);
    // replies[1] is taken as the written device, 10.101.0.2. Its field 7 shows the SSID "Lab" from
    // the write.
    QCOMPARE(search.replies.size(), std::size_t(2));
    QCOMPARE(split_string(search.replies[1].bytes, ';')[7], std::string("Lab"));
}

void DevsimSimulatorTest::writeRefused_data()
{
    QTest::addColumn<QByteArray>("devicePassword");
    // Six keys, one per message of a default write, used in order.
    QTest::addColumn<QByteArrayList>("keys"); // one per message; the last one is the marker's
    QTest::addColumn<bool>("replacePath");
    QTest::addColumn<QByteArray>("badPath"); // replaces CONFIG_ETH.TXT's path

    // Every key is one digit off the password.
    const QByteArrayList six_wrong(6, "1235");
    QTest::addRow("wrong key of the same length")
        << QByteArray("1234") << six_wrong << false << QByteArray();
    // "12" is refused for "1234", while writeWithRightPassword accepts "12" for "1212".
    QTest::addRow("shorter key") << QByteArray("1234") << QByteArrayList(6, "12") << false
                                 << QByteArray();
    QTest::addRow("repeating prefix of the password")
        << QByteArray("1212") << QByteArrayList(6, "121") << false << QByteArray();
    QTest::addRow("no key for a device with a password")
        << QByteArray("1234") << QByteArrayList(6, "") << false << QByteArray();
    QTest::addRow("a key for a device without password")
        << QByteArray("") << QByteArrayList(6, "1") << false << QByteArray();
    // Only the last message is scrambled right, and the write is still refused.
    QTest::addRow("only the marker right")
        << QByteArray("1234") << (QByteArrayList(5, "9999") << "1234") << false << QByteArray();
    QTest::addRow("one message wrong")
        << QByteArray("1234") << QByteArrayList{"1234", "1234", "4321", "1234", "1234", "1234"}
        << false << QByteArray();
    // These rows use the right key everywhere but give message 1 a path outside the allowed form:
    // a parent step, no leading '/', empty, or a trailing '/'.
    QTest::addRow("path with ..") << QByteArray("1234") << QByteArrayList(6, "1234") << true
                                  << QByteArray("/Talvonex/../../../escape");
    QTest::addRow("relative path") << QByteArray("1234") << QByteArrayList(6, "1234") << true
                                   << QByteArray("Talvonex/CONFIG_ETH.TXT");
    QTest::addRow("empty path") << QByteArray("1234") << QByteArrayList(6, "1234") << true
                                << QByteArray("");
    QTest::addRow("directory path")
        << QByteArray("1234") << QByteArrayList(6, "1234") << true << QByteArray("/Talvonex/");
}

void DevsimSimulatorTest::writeRefused()
{
    QFETCH(QByteArray, devicePassword);
    QFETCH(QByteArrayList, keys);
    QFETCH(bool, replacePath);
    QFETCH(QByteArray, badPath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(make_devices(1, 0, devicePassword.toStdString()),
                  {3000ms, dir.path().toStdString(), {}});
    const std::string target = "10.101.0.1";
    auto plain = plain_write(target, WriteValues{});
    if (replacePath) {
        // Replaces message 1 with plain text carrying badPath. It is then scrambled like the
        // others, so only the path is wrong.
        plain[1] = target + "\ncreate_file\n" + badPath.toStdString() + "\n[DHCP] Yes\n";
    }
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Message i is scrambled with keys[i], so keys must be at least as long as plain.
        messages.push_back(scramble_text(plain[i], keys[static_cast<qsizetype>(i)].toStdString()));
    }
    // A copy taken before the write, so the settings can be compared after the refusal.
    const auto before = *sim.device(first_device);

    const auto replies = send_all(sim, messages);

    // A refused write must leave no trace: one Error reply, nothing stored in memory or on disk,
    // settings unchanged and no restart pending.
    QCOMPARE(replies.size(), std::size_t(1));
    QCOMPARE(replies.front().bytes, std::string("Error"));
    QCOMPARE(replies.front().from, first_device);
    QVERIFY(sim.files(first_device)->empty());
    QCOMPARE(files_under(dir.path()), QStringList());
    QCOMPARE(sim.device(first_device)->settings, before.settings);
    // No restart after an error: the device keeps answering.
    QCOMPARE(sim.handle(datagram("find_QUORIX", 0xFFFFFFFFu), start).replies.size(),
             std::size_t(1));
    QVERIFY(!sim.next_restart_end());
}

void DevsimSimulatorTest::messageForAnotherDevice()
{
    Simulator sim(make_devices(3), {});
    // Not simulated here: nobody answers and nothing is stored.
    auto result = send_all(sim, scrambled(plain_write("10.101.0.9", {}), "1234"));
    QVERIFY(result.empty());
    // For the second device only.
    result = send_all(sim, scrambled(plain_write("10.101.0.2", {}), "1234"));
    QCOMPARE(result.size(), std::size_t(1));
    QCOMPARE(int_to_ip(result.front().from), std::string("10.101.0.2"));
    // Only the target stores the write's six files. The devices on either side stay empty.
    QVERIFY(sim.files(first_device)->empty());
    QVERIFY(sim.files(first_device + 2)->empty());
    QCOMPARE(sim.files(first_device + 1)->size(), std::size_t(6));
}

void DevsimSimulatorTest::restartSilence()
{
    // A restart of 1500 ms and no directory, so files are kept only in memory.
    Simulator sim(make_devices(2), {1500ms, std::nullopt, {}});
    const AddressValue written = first_device + 1;
    const auto replies = send_all(sim, scrambled(plain_write("10.101.0.2", {}), "1234"), start);
    QCOMPARE(replies.size(), std::size_t(1));
    // The restart ends exactly 1500 ms after the write was handled.
    QCOMPARE(sim.next_restart_end(), std::optional(start + 1500ms));

    // 1 ms before the end the written device ignores searches, get_network and a new write.
    // finish_restarts ends nothing yet.
    const auto during = start + 1499ms;
    const auto search = sim.handle(datagram("find_QUORIX", 0xFFFFFFFFu), during);
    QCOMPARE(search.replies.size(), std::size_t(1));
    QCOMPARE(search.replies.front().from, first_device);
    QVERIFY(sim.handle(datagram("get_network", written), during).replies.empty());
    QVERIFY(send_all(sim, scrambled(plain_write("10.101.0.2", {}), "1234"), during).empty());
    QVERIFY(sim.finish_restarts(during).empty());

    const auto after = start + 1500ms;
    // At the end finish_restarts ends the single pending restart, and both devices answer again.
    QCOMPARE(sim.finish_restarts(after).size(), std::size_t(1));
    QVERIFY(!sim.next_restart_end());
    QCOMPARE(sim.handle(datagram("find_QUORIX", 0xFFFFFFFFu), after).replies.size(),
             std::size_t(2));
    QCOMPARE(sim.handle(datagram("get_network", written), after).replies.size(), std::size_t(1));
}

void DevsimSimulatorTest::garbageIgnored_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::addRow("empty") << QByteArray();
    // Each row must get no reply, whether broadcast or sent to a device, and must write no file.
    QTest::addRow("zero bytes") << QByteArray(64, '\0');
    QTest::addRow("search word in lower case") << QByteArray("find_quorix");
    QTest::addRow("own announcement") << QByteArray("im_QUORIX;QUORIX;x;");
    QTest::addRow("head without path line") << QByteArray("10.101.0.1\ncreate_file\n/Talvonex/x");
    QTest::addRow("head only") << QByteArray("10.101.0.1\ncreate_file\n");
    QTest::addRow("truncated target") << QByteArray("10.101.0.\ncreate_file\n/a\nb\n");
    // 70000 bytes is more than any IPv4 UDP payload can carry (65,507 bytes).
    QTest::addRow("all 0xff") << QByteArray(70000, '\xff');
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        // Fills the buffer from a fixed formula of the index, so every run sends the same bytes.
        noise[i] = static_cast<char>((i * 7919 + 13) & 0xff);
    }
    QTest::addRow("noise") << noise;
}

void DevsimSimulatorTest::garbageIgnored()
{
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    // One of the three devices has older firmware, and a directory is set so any stray write would
    // show on disk.
    Simulator sim(make_devices(3, 1), {3000ms, dir.path().toStdString(), {}});
    for (const char* to : {"255.255.255.255", "10.101.0.1"}) {
        const auto result = sim.handle(datagram(bytes.toStdString(), ip_to_int(to)), start);
        QVERIFY(result.replies.empty());
    }
    QCOMPARE(files_under(dir.path()), QStringList());
}

// QTEST_GUILESS_MAIN runs the tests with a core application object and no GUI.
QTEST_GUILESS_MAIN(DevsimSimulatorTest)
#include "tst_devsim_simulator.moc"
