/*
 * Implements the simulator's UDP socket with POSIX calls. open makes one broadcast-enabled socket
 * with IP_PKTINFO and enlarged queues. wait polls it together with the stop handle. receive reads
 * one datagram without blocking and takes its destination address from the packet info. send hands
 * replies to sendmmsg in batches, each message carrying packet info that sets its source to the
 * answering device's address.
 */
#include "devsim/simulator_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nimbrel::devsim {

namespace {

// Requested for both the receive and send queues. enlarge_buffer silently keeps a smaller size
// when the system refuses this one.
constexpr int buffer_bytes = 8 * 1024 * 1024;
// The most replies one sendmmsg call carries when no delay is set.
constexpr std::size_t batch_size = 256;

// socket_ is kept as intptr_t so it can also hold a Windows SOCKET; here it is narrowed back to a
// descriptor.
int descriptor(std::intptr_t socket)
{
    return static_cast<int>(socket);
}

// Forcing needs CAP_NET_ADMIN; without it the size is capped by net.core.*mem_max.
void enlarge_buffer(int fd, int force_option, int option)
{
    // If both calls fail, the error is ignored and the socket keeps the system's default size.
    if (setsockopt(fd, SOL_SOCKET, force_option, &buffer_bytes, sizeof buffer_bytes) != 0) {
        setsockopt(fd, SOL_SOCKET, option, &buffer_bytes, sizeof buffer_bytes);
    }
}

// Takes host-order values and converts both to network order.
sockaddr_in socket_address(AddressValue address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

std::string errno_text(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// One message with its own address and IP_PKTINFO control block, laid out for sendmmsg.
struct OutgoingMessage {
    sockaddr_in to{};
    iovec iov{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))]{};

    void fill(const Reply& reply, mmsghdr& header)
    {
        to = socket_address(reply.to, reply.to_port);
        iov.iov_base = const_cast<char*>(reply.bytes.data());
        iov.iov_len = reply.bytes.size();
        header = {};
        header.msg_hdr.msg_name = &to;
        header.msg_hdr.msg_namelen = sizeof to;
        header.msg_hdr.msg_iov = &iov;
        header.msg_hdr.msg_iovlen = 1;
        header.msg_hdr.msg_control = control;
        header.msg_hdr.msg_controllen = sizeof control;
        cmsghdr* cmsg = CMSG_FIRSTHDR(&header.msg_hdr);
        cmsg->cmsg_level = IPPROTO_IP;
        cmsg->cmsg_type = IP_PKTINFO;
        cmsg->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // ipi_spec_dst sets the local source address. ipi_ifindex stays 0, so routing picks the
        // interface.
        info.ipi_spec_dst.s_addr = htonl(reply.from);
        std::memcpy(CMSG_DATA(cmsg), &info, sizeof info);
    }
};

} // namespace

std::vector<AddressValue> SimulatorSocket::broadcast_addresses()
{
    std::vector<AddressValue> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_netmask == nullptr || !(entry->ifa_flags & IFF_UP))
            continue;
        const auto address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const auto mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
        addresses.push_back(ntohl(address->sin_addr.s_addr) | ~ntohl(mask->sin_addr.s_addr));
    }
    freeifaddrs(list);
    return addresses;
}

std::unique_ptr<SimulatorSocket> SimulatorSocket::open(AddressValue bind_address,
                                                       std::uint16_t port, std::string& error,
                                                       bool share_port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno_text("socket");
        return nullptr;
    }
    // Owned at once, so every early return below closes the descriptor through the destructor.
    std::unique_ptr<SimulatorSocket> endpoint(new SimulatorSocket(fd));
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        error = errno_text("setsockopt");
        return nullptr;
    }
    if (share_port && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        error = errno_text("setsockopt");
        return nullptr;
    }
    // Set before bind, so the queues are already large when the first datagram arrives.
    enlarge_buffer(fd, SO_RCVBUFFORCE, SO_RCVBUF);
    enlarge_buffer(fd, SO_SNDBUFFORCE, SO_SNDBUF);
    const sockaddr_in sa = socket_address(bind_address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = errno_text("bind");
        return nullptr;
    }
    return endpoint;
}

SimulatorSocket::~SimulatorSocket()
{
    close(descriptor(socket_));
}

SimulatorSocket::Wake SimulatorSocket::wait(const StopSignals& stop, int timeout_ms,
                                            std::string& error) const
{
    pollfd fds[] = {{descriptor(socket_), POLLIN, 0}, {static_cast<int>(stop.handle()), POLLIN, 0}};
    // An interrupted poll is not an error. Its events then read as empty, which yields Timeout,
    // and run's loop simply waits again.
    if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
        error = errno_text("poll");
        return Wake::Failed;
    }
    if (fds[1].revents & POLLIN) {
        return Wake::Stop;
    }
    return (fds[0].revents & POLLIN) ? Wake::Datagram : Wake::Timeout;
}

bool SimulatorSocket::receive(ReceivedDatagram& datagram)
{
    sockaddr_in from{};
    iovec iov{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Any failure, including EAGAIN when nothing waits, reads as no datagram.
    const ssize_t size = recvmsg(descriptor(socket_), &msg, MSG_DONTWAIT);
    if (size < 0) {
        return false;
    }
    datagram.bytes.assign(buffer_.data(), static_cast<std::size_t>(size));
    datagram.sender = ntohl(from.sin_addr.s_addr);
    datagram.sender_port = ntohs(from.sin_port);
    // Reset first so a datagram without packet info reaches the simulator as destination 0, which
    // it treats as broadcast.
    datagram.destination = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            datagram.destination = ntohl(info.ipi_addr.s_addr);
        }
    }
    return true;
}

// With a delay, each reply is its own batch and the sleep falls between sends. Example: 3 replies
// at 500 µs give 3 calls and 2 sleeps. Without a delay, 600 replies go out as 256, 256 and 88.
std::size_t SimulatorSocket::send(const std::vector<Reply>& replies,
                                  std::chrono::microseconds delay, std::string& error)
{
    std::size_t failed = 0;
    const std::size_t step = delay.count() > 0 ? 1 : batch_size;
    for (std::size_t start = 0; start < replies.size(); start += step) {
        if (start > 0 && delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
        const auto count = std::min(step, replies.size() - start);
        failed += send_batch(replies.data() + start, count, error);
    }
    return failed;
}

std::size_t SimulatorSocket::send_batch(const Reply* replies, std::size_t count, std::string& error)
{
    std::vector<OutgoingMessage> messages(count);
    std::vector<mmsghdr> headers(count);
    for (std::size_t i = 0; i < count; ++i) {
        messages[i].fill(replies[i], headers[i]);
    }
    std::size_t failed = 0;
    std::size_t done = 0;
    // sendmmsg returns how many leading messages it sent. On -1, errno concerns the message at
    // done.
    while (done < count) {
        const int sent = sendmmsg(descriptor(socket_), headers.data() + done,
                                  static_cast<unsigned>(count - done), 0);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        // Skip the message that failed so one bad source address cannot stall the rest.
        if (failed++ == 0 && error.empty()) {
            error = errno_text(("send from " + int_to_ip(replies[done].from)).c_str());
        }
        ++done;
    }
    return failed;
}

} // namespace nimbrel::devsim
