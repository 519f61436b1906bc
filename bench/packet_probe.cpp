/*
 * Captures received IPv4 UDP datagrams on one interface through a cooked packet socket, opened in
 * another network namespace when one is named. The constructor sets up the socket, optionally
 * attaches an in-kernel source-address filter, binds it, then starts a thread that polls and
 * drains the socket into a mutex-guarded vector. captured() copies that vector out. stop() raises
 * an atomic flag that the thread checks between polls, then joins it. The destructor stops before
 * closing the socket, so the thread never reads a closed descriptor.
 */
#include "packet_probe.h"

#include "vlan_env.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel::bench {

namespace {

// Enough for any burst measured here; past it the probe stops recording rather than grow.
constexpr std::size_t kMaxCaptured = 1'000'000;
// A large receive queue so that bursts wait in the kernel rather than being dropped.
// SO_RCVBUFFORCE needs privilege, and its result is not checked, so the kernel's own size may
// remain.
constexpr int kCaptureBuffer = 64 * 1024 * 1024;

int openCaptureSocket(const std::string& netns)
{
    // With SOCK_DGRAM the link-layer header is stripped, so offset 0 is the IP header; the filter
    // offsets and readAvailable's parsing depend on this.
    const int type = SOCK_DGRAM | SOCK_CLOEXEC; // cooked: the IP header comes first
    const int protocol = htons(ETH_P_IP);
    return netns.empty() ? ::socket(AF_PACKET, type, protocol)
                         : socketInNamespace(netns, AF_PACKET, type, protocol);
}

void bindToInterface(int fd, const std::string& interfaceName)
{
    ifreq request{};
    // The value-initialised request keeps its last byte zero, so the name stays terminated; longer
    // names are cut short.
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    // Asked through the socket, so the name is looked up in the socket's own namespace.
    if (::ioctl(fd, SIOCGIFINDEX, &request) != 0)
        throw std::runtime_error("no interface " + interfaceName);
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_IP);
    local.sll_ifindex = request.ifr_ifindex;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("cannot capture on " + interfaceName);
}

// Keeps only packets from one source address, in the kernel: a flood from elsewhere then costs
// the capture nothing.
void keepOnlyFrom(int fd, std::uint32_t source)
{
    // Loads the 32-bit source address, which BPF reads as big-endian, so `source` is in host
    // order. Equal keeps up to 0xFFFF bytes; anything else returns 0 and the kernel drops the
    // packet.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(iphdr, saddr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, source, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        throw std::runtime_error("cannot attach the capture's filter");
}

} // namespace

PacketProbe::PacketProbe(const std::string& interfaceName, std::uint16_t port,
                         const std::string& netns, std::uint32_t onlyFrom)
    : fd_(openCaptureSocket(netns)), port_(port)
{
    if (fd_ < 0)
        throw std::runtime_error("cannot open a packet socket (needs CAP_NET_RAW)");
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kCaptureBuffer, sizeof kCaptureBuffer);
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // A throwing constructor runs no destructor, so the descriptor is closed here before
    // rethrowing.
    try {
        if (onlyFrom != 0)
            keepOnlyFrom(fd_, onlyFrom);
        bindToInterface(fd_, interfaceName);
    } catch (...) {
        ::close(fd_);
        throw;
    }
    captureDrops(); // the counter restarts from here
    // Started last, once fd_ and port_ are set, because run() reads both.
    thread_ = std::thread([this] { run(); });
}

PacketProbe::~PacketProbe()
{
    stop();
    ::close(fd_);
}

void PacketProbe::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::vector<CapturedDatagram> PacketProbe::captured() const
{
    // Returns a copy taken under the lock, so callers get a snapshot while capture continues.
    std::lock_guard lock(mutex_);
    return captured_;
}

unsigned PacketProbe::captureDrops()
{
    tpacket_stats stats{};
    socklen_t length = sizeof stats;
    // Reading the statistics resets them, so they are summed here.
    if (::getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0)
        drops_ += stats.tp_drops;
    return drops_;
}

void PacketProbe::run()
{
    while (!stopping_) {
        pollfd waiting{fd_, POLLIN, 0};
        // The 20 ms timeout bounds how long stop() waits before the thread sees the flag.
        if (::poll(&waiting, 1, 20) > 0)
            readAvailable();
    }
    // One last drain after stopping, so datagrams already queued are still recorded.
    readAvailable();
}

void PacketProbe::readAvailable()
{
    char packet[65536];
    char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
        sockaddr_ll from{};
        iovec part{packet, sizeof packet};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Non-blocking, so the loop ends when the queue is empty and recvmsg returns -1.
        const ssize_t size = ::recvmsg(fd_, &message, MSG_DONTWAIT);
        if (size < 0)
            return;
        // Packet sockets also see what this host sends on the interface; only received packets are
        // kept.
        if (from.sll_pkttype == PACKET_OUTGOING || size < static_cast<ssize_t>(sizeof(iphdr)))
            continue;
        iphdr ip{};
        std::memcpy(&ip, packet, sizeof ip);
        // ihl counts 32-bit words: 5 gives 20 bytes, and options lengthen it.
        const std::size_t headerLength = ip.ihl * 4u;
        if (ip.protocol != IPPROTO_UDP ||
            static_cast<std::size_t>(size) < headerLength + sizeof(udphdr))
            continue;
        udphdr udp{};
        std::memcpy(&udp, packet + headerLength, sizeof udp);
        if (ntohs(udp.dest) != port_)
            continue;
        CapturedDatagram datagram;
        // Without a timestamp message, timeMs stays 0.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                // For example, 2 s and 500,000 ns give 2,000.5 ms.
                datagram.timeMs = static_cast<double>(stamp.tv_sec) * 1e3 +
                                  static_cast<double>(stamp.tv_nsec) / 1e6;
            }
        }
        datagram.source = ntohl(ip.saddr);
        datagram.sourcePort = ntohs(udp.source);
        const std::size_t payloadAt = headerLength + sizeof(udphdr);
        datagram.payload.assign(packet + payloadAt, static_cast<std::size_t>(size) - payloadAt);
        std::lock_guard lock(mutex_);
        if (captured_.size() < kMaxCaptured)
            captured_.push_back(std::move(datagram));
    }
}

} // namespace nimbrel::bench
