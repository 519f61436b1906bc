#pragma once
// Devices on loopback that answer nimbrel-cli from a thread of their own while the command runs
// in the test's thread (a command blocks that thread in its own event loop). The tool binds
// 127.0.0.1, its "broadcasts" go to the capture socket on 127.0.0.2, and each device is a socket
// on an address of its own: announcements and settings replies come from there. What reached the
// capture and the devices is kept, byte for byte, for the test to compare.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel::testing {

struct FakeDevice {
    std::string address; // 127.0.0.10 and up
    // Sent for each search; empty: the device does not answer searches.
    std::vector<std::string> announcements;
    // Sent for each "get_network"; empty: no answer.
    std::string settingsReply;
    // The write's verdict once its sixth message came: "Success" when the messages were
    // scrambled with this password, else "Error"; none when answersWrites is false.
    std::string adminPassword = "1234";
    bool answersWrites = true;
    // The program is sent SIGINT (Ctrl-C) when the first message of a write to it arrives.
    bool interruptOnFirstWrite = false;
};

struct HeardDatagram {
    std::string to; // the capture's address or the device's
    std::string bytes;
    // When the kernel took it in: the receiving thread may read it later.
    std::chrono::nanoseconds at{0};
};

class FakeSite {
public:
    // key: the password the messages are scrambled with, to find the device each one names.
    FakeSite(std::uint16_t port, std::vector<FakeDevice> devices, std::string key = "1234");
    ~FakeSite();
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    std::vector<HeardDatagram> heard() const;
    // The messages that reached the capture other than searches: a write's, scrambled.
    std::vector<HeardDatagram> writes() const;
    // Each write message unscrambled with the key, by the device its first line names.
    std::map<std::string, std::vector<std::string>> filesByDevice() const;

private:
    void serve();
    void handle(std::size_t socket, const std::string& bytes, std::chrono::nanoseconds at);

    std::uint16_t port_;
    std::vector<FakeDevice> devices_;
    std::string key_;
    std::vector<int> sockets_; // the capture first, then one per device
    std::map<std::string, int> pendingMessages_;
    mutable std::mutex mutex_;
    std::vector<HeardDatagram> heard_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace nimbrel::testing
