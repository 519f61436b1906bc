#include "fake_site.h"

#include "config/scramble.h"
#include "udp_socket.h"

#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace nimbrel::testing {

namespace {

constexpr const char* kTool = "127.0.0.1";
constexpr const char* kCapture = "127.0.0.2";
// However a test goes, the thread ends within this.
constexpr auto kMaxLifetime = std::chrono::seconds(120);

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace

FakeSite::FakeSite(std::uint16_t port, std::vector<FakeDevice> devices, std::string key)
    : port_(port), devices_(std::move(devices)), key_(std::move(key))
{
    sockets_.push_back(loopbackUdpSocket(kCapture, port_));
    for (const FakeDevice& device : devices_)
        sockets_.push_back(loopbackUdpSocket(device.address, port_));
    thread_ = std::thread([this] { serve(); });
}

FakeSite::~FakeSite()
{
    stopping_ = true;
    thread_.join();
    for (int socket : sockets_)
        closeUdpSocket(socket);
}

void FakeSite::serve()
{
    const auto end = std::chrono::steady_clock::now() + kMaxLifetime;
    std::vector<pollfd> waiting;
    for (int socket : sockets_)
        waiting.push_back({socket, POLLIN, 0});
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
        if (::poll(waiting.data(), waiting.size(), 10) <= 0)
            continue;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if ((waiting[i].revents & POLLIN) == 0)
                continue;
            if (const auto datagram = receiveWithin(sockets_[i], 0))
                handle(i, datagram->bytes);
        }
    }
}

void FakeSite::handle(std::size_t socket, const std::string& bytes)
{
    {
        const std::lock_guard lock(mutex_);
        heard_.push_back({socket == 0 ? kCapture : devices_[socket - 1].address, bytes,
                          std::chrono::steady_clock::now()});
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
        files[firstLine(text)].push_back(text);
    }
    return files;
}

} // namespace nimbrel::testing
