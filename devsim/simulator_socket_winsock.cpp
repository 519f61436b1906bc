// The simulator's socket on Windows: WSARecvMsg reports the address a datagram was sent to,
// WSASendMsg sets each reply's source address through IP_PKTINFO. Winsock has no batched send,
// so a batch is a loop of single sends.

// winsock2.h must come before windows.h, which Qt's headers include.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include "devsim/simulator_socket.h"

#include <cstring>
#include <thread>

namespace nimbrel::devsim {

namespace {

// Asked for as both the receive and the send buffer; the results of those requests are not
// checked, so the system may grant a different size.
constexpr int buffer_bytes = 8 * 1024 * 1024;

SOCKET native(std::intptr_t socket)
{
    // SOCKET is a pointer-sized unsigned integer on Windows, so it converts to and from the stored
    // intptr_t without loss.
    return static_cast<SOCKET>(socket);
}

WSAEVENT event_of(std::intptr_t event)
{
    return reinterpret_cast<WSAEVENT>(event);
}

std::string error_text(const std::string& what)
{
    // Reads WSAGetLastError at the call, so it must come straight after the failing Winsock call,
    // before another Winsock call can replace the code.
    return what + ": Winsock error " + std::to_string(WSAGetLastError());
}

sockaddr_in socket_address(AddressValue address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

LPFN_WSARECVMSG recv_msg_function(SOCKET socket)
{
    // WSARecvMsg is not exported by the Winsock library; it is fetched from the socket's provider
    // through WSAIoctl, and nullptr is returned when the provider refuses.
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function,
                 sizeof function, &returned, nullptr, nullptr) != 0) {
        return nullptr;
    }
    return function;
}

// The read event makes the socket non-blocking, so a full send buffer fails a send instead of
// making it wait. This waits as the blocking POSIX socket's sendmmsg() does: until there is room,
// for as long as that takes. False when the wait itself failed.
bool wait_until_writable(std::intptr_t socket)
{
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(native(socket), &writable);
    // Winsock's select ignores its first argument, and a null timeout waits without limit; true
    // only when this one socket is reported writable.
    return select(0, nullptr, &writable, nullptr, nullptr) == 1;
}

bool set_flag(SOCKET socket, int level, int option)
{
    const BOOL on = TRUE;
    return setsockopt(socket, level, option, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

} // namespace

// For every IPv4 unicast address of an adapter that is up, the directed broadcast address of its
// on-link network: the host with every bit below the prefix set.
std::vector<AddressValue> SimulatorSocket::broadcast_addresses()
{
    std::vector<AddressValue> addresses;
    ULONG size = 16 * 1024;
    std::vector<char> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    // The buffer is fixed at 16 KiB; if the adapter list needs more room the call does not return
    // NO_ERROR and no addresses are reported.
    if (GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                             list, &size) != NO_ERROR)
        return addresses;
    for (auto* adapter = list; adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp)
            continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            const unsigned prefix = unicast->OnLinkPrefixLength;
            if (address == nullptr || address->sa_family != AF_INET || prefix > 32)
                continue;
            const AddressValue host =
                ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
            const AddressValue hostBits = prefix == 0 ? 0xFFFFFFFFu : (1u << (32 - prefix)) - 1;
            addresses.push_back(host | hostBits);
        }
    }
    return addresses;
}

std::unique_ptr<SimulatorSocket> SimulatorSocket::open(AddressValue bind_address,
                                                       std::uint16_t port, std::string& error,
                                                       bool share_port)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        error = "WSAStartup failed";
        return nullptr;
    }
    const SOCKET socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        error = error_text("socket");
        return nullptr;
    }
    // Owned from here on, so each later failure that returns nullptr closes the socket through the
    // destructor.
    std::unique_ptr<SimulatorSocket> endpoint(
        new SimulatorSocket(static_cast<std::intptr_t>(socket)));
    // IP_PKTINFO makes WSARecvMsg report each datagram's destination address and lets WSASendMsg
    // take a source address per message.
    if (!set_flag(socket, SOL_SOCKET, SO_BROADCAST) || !set_flag(socket, IPPROTO_IP, IP_PKTINFO)) {
        error = error_text("setsockopt");
        return nullptr;
    }
    // Without exclusive use Windows would let a second simulator take the port over.
    if (!set_flag(socket, SOL_SOCKET, share_port ? SO_REUSEADDR : SO_EXCLUSIVEADDRUSE)) {
        error = error_text("setsockopt");
        return nullptr;
    }
    for (const int option : {SO_RCVBUF, SO_SNDBUF}) {
        setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&buffer_bytes),
                   sizeof buffer_bytes);
    }
    const sockaddr_in sa = socket_address(bind_address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = error_text("bind");
        return nullptr;
    }
    // The event also makes the socket non-blocking, which receive() relies on.
    const WSAEVENT readable = WSACreateEvent();
    if (readable == WSA_INVALID_EVENT) {
        error = error_text("WSACreateEvent");
        return nullptr;
    }
    // Stored before WSAEventSelect so that a failure of that call still closes the event in the
    // destructor.
    endpoint->readable_ = reinterpret_cast<std::intptr_t>(readable);
    if (WSAEventSelect(socket, readable, FD_READ) != 0) {
        error = error_text("WSAEventSelect");
        return nullptr;
    }
    return endpoint;
}

SimulatorSocket::~SimulatorSocket()
{
    closesocket(native(socket_));
    // Stays -1 when open() failed before the event was created.
    if (readable_ != -1) {
        WSACloseEvent(event_of(readable_));
    }
}

SimulatorSocket::Wake SimulatorSocket::wait(const StopSignals& stop, int timeout_ms,
                                            std::string& error) const
{
    // The stop event comes first: when both are signalled, the wait reports the lowest index, so a
    // stop wins over a waiting datagram.
    const WSAEVENT events[] = {event_of(stop.handle()), event_of(readable_)};
    // Any negative timeout waits without limit.
    const DWORD timeout = timeout_ms < 0 ? WSA_INFINITE : static_cast<DWORD>(timeout_ms);
    const DWORD woken = WSAWaitForMultipleEvents(2, events, FALSE, timeout, FALSE);
    if (woken == WSA_WAIT_FAILED) {
        error = error_text("WSAWaitForMultipleEvents");
        return Wake::Failed;
    }
    if (woken == WSA_WAIT_EVENT_0) {
        return Wake::Stop;
    }
    if (woken == WSA_WAIT_EVENT_0 + 1) {
        // Cleared before the reads: a datagram that comes during them signals it again.
        WSAResetEvent(event_of(readable_));
        return Wake::Datagram;
    }
    // Any other result of the wait is taken as a timeout.
    return Wake::Timeout;
}

// Reads one waiting datagram without blocking; false when nothing is waiting, on a receive error,
// or when the extension function could not be fetched.
bool SimulatorSocket::receive(ReceivedDatagram& datagram)
{
    // The simulator has one socket; its provider hands out one function for the whole run.
    static const LPFN_WSARECVMSG recv_msg = recv_msg_function(native(socket_));
    if (recv_msg == nullptr) {
        return false;
    }
    sockaddr_in from{};
    WSABUF part{static_cast<ULONG>(buffer_.size()), buffer_.data()};
    // Room for exactly one IN_PKTINFO control message, aligned as the header the WSA_CMSG macros
    // read.
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))];
    WSAMSG msg{};
    msg.name = reinterpret_cast<sockaddr*>(&from);
    // On input namelen is the capacity of the address buffer.
    msg.namelen = sizeof from;
    msg.lpBuffers = &part;
    msg.dwBufferCount = 1;
    msg.Control = {sizeof control, control};
    DWORD size = 0;
    if (recv_msg(native(socket_), &msg, &size, nullptr, nullptr) != 0) {
        return false;
    }
    datagram.bytes.assign(buffer_.data(), size);
    datagram.sender = ntohl(from.sin_addr.s_addr);
    datagram.sender_port = ntohs(from.sin_port);
    // Reset so that a datagram with no IP_PKTINFO data does not keep the previous datagram's
    // destination.
    datagram.destination = 0;
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c; c = WSA_CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info;
            // Copied out because the control data need not be aligned for IN_PKTINFO.
            std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
            datagram.destination = ntohl(info.ipi_addr.s_addr);
        }
    }
    return true;
}

std::size_t SimulatorSocket::send(const std::vector<Reply>& replies,
                                  std::chrono::microseconds delay, std::string& error)
{
    std::size_t failed = 0;
    // Sleeps the delay between consecutive replies, not before the first; a zero delay sends them
    // back to back. Returns how many failed.
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (i > 0 && delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
        failed += send_batch(&replies[i], 1, error);
    }
    return failed;
}

std::size_t SimulatorSocket::send_batch(const Reply* replies, std::size_t count, std::string& error)
{
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Reply& reply = replies[i];
        // Each reply carries its own IP_PKTINFO control message holding reply.from as the source
        // address; the interface index stays 0.
        sockaddr_in to = socket_address(reply.to, reply.to_port);
        WSABUF part{static_cast<ULONG>(reply.bytes.size()), const_cast<char*>(reply.bytes.data())};
        // Zero-initialised so the fields not set below are zero.
        alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        WSAMSG msg{};
        msg.name = reinterpret_cast<sockaddr*>(&to);
        msg.namelen = sizeof to;
        msg.lpBuffers = &part;
        msg.dwBufferCount = 1;
        msg.Control = {sizeof control, control};
        WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
        IN_PKTINFO info{};
        info.ipi_addr.s_addr = htonl(reply.from);
        std::memcpy(WSA_CMSG_DATA(c), &info, sizeof info);
        DWORD sent = 0;
        bool taken = WSASendMsg(native(socket_), &msg, 0, &sent, nullptr, nullptr) == 0;
        // Only a full send buffer on the non-blocking socket is retried, after waiting for room;
        // any other error, or a failed wait, ends the attempts for this reply.
        while (!taken && WSAGetLastError() == WSAEWOULDBLOCK && wait_until_writable(socket_)) {
            taken = WSASendMsg(native(socket_), &msg, 0, &sent, nullptr, nullptr) == 0;
        }
        if (!taken) {
            // Skip the message that failed so one bad source address cannot stall the rest.
            if (failed++ == 0 && error.empty()) {
                error = error_text("send from " + int_to_ip(reply.from));
            }
        }
    }
    return failed;
}

} // namespace nimbrel::devsim
