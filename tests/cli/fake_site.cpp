/*
 * Simulates several devices and a broadcast capture on loopback for the command-line tests. The
 * constructor binds one UDP socket for the capture and one per device, enables kernel receive
 * timestamps on each, and then starts a thread running serve. serve polls every socket and drains
 * each one into handle, which logs every datagram under the mutex before answering. A device
 * socket answers "get_network"; the capture answers searches with every device's announcements and
 * counts write messages for each device that the unscrambled first line names. heard, writes and
 * filesByDevice copy that log from the test's thread. The destructor stops and joins the thread
 * before closing the sockets.
 */
#include "fake_site.h"

#include "config/scramble.h"
#include "udp_socket.h"

#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel::testing {

namespace {

constexpr const char* kTool = "127.0.0.1";
constexpr const char* kCapture = "127.0.0.2";
// However a test goes, the thread ends within this.
constexpr auto kMaxLifetime = std::chrono::seconds(120);

// With no newline, find returns npos and the whole text is kept; "a\nb" gives "a".
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// at stays zero when the datagram carried no timestamp.
struct Stamped {
    std::string bytes;
    std::chrono::nanoseconds at{0};
};

// One datagram waiting on the socket, with the kernel's receive time.
std::optional<Stamped> receiveStamped(int socket)
{
    // Large enough for any UDP payload, so a datagram is never cut short.
    char buffer[65536];
    iovec part{buffer, sizeof buffer};
    char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Non-blocking, so an empty socket returns -1 and ends the drain loop in serve.
    const ssize_t n = ::recvmsg(socket, &message, MSG_DONTWAIT);
    if (n < 0)
        return std::nullopt;
    Stamped datagram{std::string(buffer, static_cast<std::size_t>(n)), {}};
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            // Turns the kernel's timespec into nanoseconds; for example, 2 s and 500 ns give
            // 2000000500.
            datagram.at =
                std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
        }
    return datagram;
}

} // namespace

// The capture socket is pushed first, so device d sits at index d + 1.
FakeSite::FakeSite(std::uint16_t port, std::vector<FakeDevice> devices, std::string key)
    : port_(port), devices_(std::move(devices)), key_(std::move(key))
{
    sockets_.push_back(loopbackUdpSocket(kCapture, port_));
    for (const FakeDevice& device : devices_)
        sockets_.push_back(loopbackUdpSocket(device.address, port_));
    const int on = 1;
    for (int socket : sockets_)
        ::setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // The thread starts only once sockets_ is complete, because serve copies it once at the start.
    thread_ = std::thread([this] { serve(); });
}

FakeSite::~FakeSite()
{
    // serve sees the flag within one poll timeout of 10 ms, and the sockets are closed only after
    // it has returned.
    stopping_ = true;
    thread_.join();
    for (int socket : sockets_)
        closeUdpSocket(socket);
}

void FakeSite::serve()
{
    // The deadline ends the loop even if the destructor never runs.
    const auto end = std::chrono::steady_clock::now() + kMaxLifetime;
    std::vector<pollfd> waiting;
    for (int socket : sockets_)
        waiting.push_back({socket, POLLIN, 0});
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
        // A timeout or error just re-checks the stop flag and the deadline.
        if (::poll(waiting.data(), waiting.size(), 10) <= 0)
            continue;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if ((waiting[i].revents & POLLIN) == 0)
                continue;
            // Every datagram that is waiting is handled before polling again.
            while (const auto datagram = receiveStamped(sockets_[i]))
                handle(i, datagram->bytes, datagram->at);
        }
    }
}

void FakeSite::handle(std::size_t socket, const std::string& bytes, std::chrono::nanoseconds at)
{
    {
        const std::lock_guard lock(mutex_);
        // Index 0 is the capture, and any other index maps to devices_[socket - 1].
        heard_.push_back({socket == 0 ? kCapture : devices_[socket - 1].address, bytes, at});
    }
    if (socket > 0) {
        const FakeDevice& device = devices_[socket - 1];
        if (bytes == "get_network" && !device.settingsReply.empty())
            sendToLoopback(sockets_[socket], device.settingsReply, kTool, port_);
        return;
    }
    if (bytes == "find_QUORIX") {
        for (std::size_t d = 0; d < devices_.size(); ++d)
            for (const std::string& announcement : devices_[d].announcements)
                sendToLoopback(sockets_[d + 1], announcement, kTool, port_);
        return;
    }
    // A write message names its device on its first line, readable with the right key only.
    const std::string text = scramble_text(bytes, key_);
    for (std::size_t d = 0; d < devices_.size(); ++d) {
        const FakeDevice& device = devices_[d];
        if (firstLine(text) != device.address)
            continue;
        // pendingMessages_ is touched only by the serving thread, so it is used without the mutex.
        // After the sixth message the count resets, so a seventh counts as the first of the next
        // write.
        const int count = ++pendingMessages_[device.address];
        if (count == 1 && device.interruptOnFirstWrite)
            ::kill(::getpid(), SIGINT);
        if (count == 6) {
            pendingMessages_[device.address] = 0;
            if (device.answersWrites)
                sendToLoopback(sockets_[d + 1], key_ == device.adminPassword ? "Success" : "Error",
                               kTool, port_);
        }
    }
}

std::vector<HeardDatagram> FakeSite::heard() const
{
    const std::lock_guard lock(mutex_);
    // Returns a copy, so callers read it without holding the lock.
    return heard_;
}

std::vector<HeardDatagram> FakeSite::writes() const
{
    std::vector<HeardDatagram> writes;
    for (const HeardDatagram& datagram : heard())
        if (datagram.to == kCapture && datagram.bytes != "find_QUORIX")
            writes.push_back(datagram);
    return writes;
}

std::map<std::string, std::vector<std::string>> FakeSite::filesByDevice() const
{
    std::map<std::string, std::vector<std::string>> files;
    for (const HeardDatagram& datagram : writes()) {
        const std::string text = scramble_text(datagram.bytes, key_);
        // Messages are grouped by the address on their first line, and each group keeps arrival
        // order.
        files[firstLine(text)].push_back(text);
    }
    return files;
}

} // namespace nimbrel::testing
