// The endpoint's socket calls on Linux: recvmmsg for batches, IP_PKTINFO on sendmsg/recvmsg,
// getifaddrs, poll and eventfd.

#include "net/socket_layer.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nimbrel::os {

namespace {

// The receiving thread's time slice: the shortest Linux grants.
constexpr std::uint64_t kReceiverSliceNs = 100'000;

// Turns an errno value into a NetworkError carrying the system's text for it; callers pass errno
// straight after the failing call, before anything else can overwrite it.
[[noreturn]] void throwErrno(int error)
{
    throw NetworkError(std::strerror(error));
}

// On this side a SocketHandle is the file descriptor itself, as openBoundSocket returns it.
int descriptor(SocketHandle socket)
{
    return static_cast<int>(socket);
}

// Both setsockopt results are ignored, so a refused request leaves whatever size the kernel
// grants; receiveBufferSize reports the size that was actually set.
void enlargeReceiveBuffer(int fd, int wanted)
{
    int size = wanted;
    // SO_RCVBUFFORCE goes past the system limit when we are privileged; otherwise take the limit.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Walks the control messages the kernel filled in for one received datagram and returns the
// interface index from IP_PKTINFO, or 0 when there is none; 0 is also the value sendDatagram takes
// as "let routing choose".
int arrivalInterface(msghdr& message)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // Copied out rather than cast, because CMSG_DATA need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            return info.ipi_ifindex;
        }
    }
    return 0;
}

// A thread with a short time slice preempts a busy one as soon as it wakes (Linux 6.12 and later,
// no privilege needed): the receiving thread then reads a burst while it arrives instead of
// waiting for the window's thread, or another program, to use up its slice. Older kernels refuse
// or ignore it, and the thread keeps the normal slice.
void askForShortSlice()
{
    // The kernel's struct sched_attr (its first version, 48 bytes); glibc does not declare it.
    struct {
        std::uint32_t size;
        std::uint32_t sched_policy;
        std::uint64_t sched_flags;
        std::int32_t sched_nice;
        std::uint32_t sched_priority;
        std::uint64_t sched_runtime;
        std::uint64_t sched_deadline;
        std::uint64_t sched_period;
    } attributes{};
    // The kernel reads size to learn which layout of the struct it was given.
    attributes.size = sizeof attributes;
    attributes.sched_policy = SCHED_OTHER;
    // With SCHED_OTHER, sched_runtime is the slice the thread asks for: 100'000 ns, a tenth of a
    // millisecond.
    attributes.sched_runtime = kReceiverSliceNs;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0u);
}

} // namespace

// Every option is set before bind. A failed setsockopt is ignored and leaves the default
// behaviour.
SocketHandle openBoundSocket(std::uint32_t address, std::uint16_t port, int wanted_receive_buffer)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throwErrno(errno);

    const int on = 1;
    // SO_BROADCAST lets sendmsg send to a broadcast address; IP_PKTINFO makes received datagrams
    // carry their arrival interface.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    enlargeReceiveBuffer(fd, wanted_receive_buffer);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // errno is saved before close, which may change it, so the error reported is bind's.
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE)
            throw PortInUse("Could not bind socket. Address and port are already in use.");
        throw NetworkError(std::string("Could not bind socket. ") + std::strerror(error));
    }
    return fd;
}

void closeSocket(SocketHandle socket)
{
    ::close(descriptor(socket));
}

// A failure reads as 0. On Linux the value reported is the kernel's doubled figure, so it can
// exceed what was requested.
int receiveBufferSize(SocketHandle socket)
{
    int size = 0;
    socklen_t length = sizeof size;
    if (getsockopt(descriptor(socket), SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return 0;
    return size;
}

void sendDatagram(SocketHandle socket, std::string_view bytes, std::uint32_t address,
                  std::uint16_t port, int interface_index)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    // The const_cast only suits iovec's non-const pointer; sendmsg reads the bytes and does not
    // write them.
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;

    // Zeroed, so ipi_spec_dst and ipi_addr stay 0 and the kernel still picks the source address;
    // only the outgoing interface is fixed.
    char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // An index of 0 or below sends no control message, and the routing table alone picks the
    // interface.
    if (interface_index > 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // CMSG_FIRSTHDR cannot return null here, because msg_controllen was just set to the
        // buffer's full CMSG_SPACE.
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interface_index;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    if (::sendmsg(descriptor(socket), &message, 0) < 0)
        throwErrno(errno);
}

std::uint32_t parseHost(const std::string& host)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        throw NetworkError("Invalid address " + host);
    return ntohl(address.s_addr);
}

// Returns an empty list when getifaddrs fails. There is one entry per IPv4 address, so an
// interface with two addresses appears twice, each time under the same index.
std::vector<BroadcastInterface> broadcastInterfaces()
{
    std::vector<BroadcastInterface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK))
            continue;
        const unsigned index = if_nametoindex(entry->ifa_name);
        if (index == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        int prefix = 0;
        if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET)
            prefix = __builtin_popcount(
                reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        // Name and address are copied into the entry as strings, so nothing points into the list
        // that is freed below.
        interfaces.push_back({static_cast<int>(index), entry->ifa_name, text, prefix});
    }
    freeifaddrs(list);
    return interfaces;
}

// Returns an empty string for an index of 0 or below, and for an index the system does not know.
std::string interfaceName(int index)
{
    char name[IF_NAMESIZE] = {};
    if (index <= 0 || if_indextoname(static_cast<unsigned>(index), name) == nullptr)
        return {};
    return name;
}

struct Signal::Native {
    // Stays -1 when eventfd fails, which is what isValid reports.
    int fd = -1;
};

Signal::Signal() : native_(std::make_unique<Native>())
{
    // Non-blocking, so clear() on a signal that was never raised returns at once instead of
    // stalling its caller.
    native_->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Signal::~Signal()
{
    if (native_->fd >= 0)
        ::close(native_->fd);
}

bool Signal::isValid() const
{
    return native_->fd >= 0;
}

void Signal::raise()
{
    // Adding to the counter makes the descriptor readable, which wakes both the poll in
    // waitForDatagram and the watching notifier.
    const std::uint64_t one = 1;
    // Only fails when the counter is about to overflow, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(native_->fd, &one, sizeof one);
}

void Signal::clear()
{
    // A single read returns the whole counter and resets it to zero, so one clear undoes any
    // number of raises; on a signal that was not raised it fails with EAGAIN, which is ignored.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(native_->fd, &count, sizeof count);
}

std::unique_ptr<QObject> Signal::watch(QObject* context, std::function<void()> on_raised)
{
    // The caller owns the returned notifier and has to destroy it before this Signal closes the
    // descriptor it watches.
    auto notifier = std::make_unique<QSocketNotifier>(native_->fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, context,
                     [on_raised = std::move(on_raised)] { on_raised(); });
    return notifier;
}

WaitResult waitForDatagram(SocketHandle socket, const Signal& stop, int timeout_ms)
{
    pollfd waiting[] = {{descriptor(socket), POLLIN, 0}, {stop.native().fd, POLLIN, 0}};
    // An error, EINTR included, is reported the same as a timeout; the caller simply waits again.
    if (::poll(waiting, 2, timeout_ms) <= 0)
        return WaitResult::TimedOut;
    // Stop is checked before the socket, so when both are ready at once, stopping wins.
    if (waiting[1].revents & POLLIN)
        return WaitResult::Stopped;
    return WaitResult::Readable;
}

void prepareReceivingThread(const char* name)
{
    // Both calls act on the calling thread (pthread_self, and pid 0 for sched_setattr), so this
    // has to run on the receiving thread itself.
    pthread_setname_np(pthread_self(), name);
    askForShortSlice();
}

// One recvmmsg() call's worth of datagrams.
struct DatagramReader::Buffers {
    Buffers()
    {
        // Each iovec points at its own data row once and for all; prepare() only links the headers
        // to them.
        for (int i = 0; i < kBatchSize; ++i)
            parts[i] = {data[i], sizeof data[i]};
    }

    // The kernel shortens the address and control lengths it fills in; each call starts afresh.
    void prepare()
    {
        for (int i = 0; i < kBatchSize; ++i) {
            msghdr& message = headers[i].msg_hdr;
            message = msghdr{};
            message.msg_name = &from[i];
            message.msg_namelen = sizeof from[i];
            message.msg_iov = &parts[i];
            message.msg_iovlen = 1;
            message.msg_control = control[i];
            message.msg_controllen = sizeof control[i];
            headers[i].msg_len = 0;
        }
    }

    // The string views in slots point into data and sender, so they are valid only until the next
    // read().
    char data[kBatchSize][kMaxDatagramSize];
    alignas(cmsghdr) char control[kBatchSize][CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in from[kBatchSize];
    char sender[kBatchSize][INET_ADDRSTRLEN];
    iovec parts[kBatchSize];
    mmsghdr headers[kBatchSize];
    Slot slots[kBatchSize];
};

// Half a megabyte: on the heap, not on the receiving thread's stack.
DatagramReader::DatagramReader() : buffers_(std::make_unique<Buffers>()) {}

DatagramReader::~DatagramReader() = default;

// Returns the number of slots filled, 0 when nothing is waiting, and -1 on any other error; an
// EINTR is retried with freshly prepared headers.
int DatagramReader::read(SocketHandle socket)
{
    Buffers& b = *buffers_;
    int count = 0;
    do {
        b.prepare();
        // MSG_DONTWAIT keeps an empty socket from blocking here; waiting is left to
        // waitForDatagram.
        count = ::recvmmsg(descriptor(socket), b.headers, kBatchSize, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        msghdr& message = b.headers[i].msg_hdr;
        Slot& slot = b.slots[i];
        // Reset first, so a slot whose sender is not IPv4 keeps the default outcome and nothing
        // from the last batch.
        slot = Slot{};
        // A datagram longer than the buffer arrives cut; it is reported as too long instead.
        if (message.msg_flags & MSG_TRUNC) {
            slot.outcome = Outcome::TooLong;
            continue;
        }
        if (b.from[i].sin_family != AF_INET)
            continue;
        inet_ntop(AF_INET, &b.from[i].sin_addr, b.sender[i], sizeof b.sender[i]);
        // msg_len is the byte count the kernel wrote for this one message.
        slot = {Outcome::Received, std::string_view(b.data[i], b.headers[i].msg_len),
                std::string_view(b.sender[i]), arrivalInterface(message)};
    }
    return count;
}

const DatagramReader::Slot& DatagramReader::slot(int i) const
{
    // i has to be below the count the last read() returned.
    return buffers_->slots[i];
}

} // namespace nimbrel::os
