#include "net/udp_endpoint.h"

#include "net/socket_layer.h"
#include "util/address.h"

#include <chrono>
#include <set>

namespace nimbrel {

namespace {

constexpr int kPollTimeoutMs = 1000;
constexpr int kBatchSize = os::DatagramReader::kBatchSize;
// How long the owner's thread handles queued datagrams before its other events (input, paint,
// timers) get their turn: short against a frame of 16 ms.
constexpr auto kHandlingSlice = std::chrono::milliseconds(5);
// Datagrams the owner's thread takes from the queue under one lock.
constexpr std::size_t kTakeAtOnce = 64;
// The kernel's queue in front of the program's own: it holds what arrives while the receiving
// thread is off the CPU. The kernel caps the request at what it allows the program.
constexpr int kWantedReceiveBuffer = 16 * 1024 * 1024;

// Interfaces a broadcast can leave through, each once.
std::set<int> indexesOf(const std::vector<os::BroadcastInterface>& interfaces)
{
    std::set<int> indexes;
    for (const os::BroadcastInterface& entry : interfaces)
        indexes.insert(entry.index);
    return indexes;
}

// Reads the socket empty into the queue, waking the owner's thread whenever the queue tells
// it to.
void drainSocket(os::SocketHandle socket, os::DatagramReader& reader, DatagramQueue& queue,
                 const std::atomic<bool>& stopping, os::Signal& wake)
{
    DatagramView views[kBatchSize];
    while (!stopping) {
        const int count = reader.read(socket);
        if (count < 0 && queue.push({}, 0, 1))
            wake.raise();
        if (count <= 0)
            return;
        std::size_t accepted = 0;
        std::uint64_t tooLong = 0;
        std::uint64_t failed = 0;
        for (int i = 0; i < count; ++i) {
            const os::DatagramReader::Slot& slot = reader.slot(i);
            // A datagram longer than the buffer is dropped whole, not handed on cut.
            if (slot.outcome == os::DatagramReader::Outcome::TooLong) {
                ++tooLong;
                continue;
            }
            if (slot.outcome == os::DatagramReader::Outcome::Failed) {
                ++failed;
                continue;
            }
            views[accepted++] = {slot.bytes, slot.sender, slot.interface_index};
        }
        if (queue.push(std::span(views, accepted), tooLong, failed))
            wake.raise();
        // A short batch emptied the socket; the wait tells when the next one comes.
        if (count < kBatchSize)
            return;
    }
}

} // namespace

bool is_limited_broadcast(const std::string& address)
{
    return address == "255.255.255.255";
}

// Two signals, so neither side waits on the other's locks or on Qt's: the owner's thread sleeps
// in its event loop until wake is raised, the receiving thread in its wait until a datagram
// comes or stop is raised.
struct UdpEndpoint::Native {
    os::SocketHandle socket = os::kNoSocket;
    os::Signal wake;
    os::Signal stop;
    std::unique_ptr<QObject> wakeWatch;
};

UdpEndpoint::UdpEndpoint(EndpointConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), native_(std::make_unique<Native>()),
      queue_(config_.queue_bound_bytes)
{
    if (native_->wake.isValid())
        native_->wakeWatch = native_->wake.watch(this, [this] { onWake(); });
}

UdpEndpoint::~UdpEndpoint()
{
    stop();
    // The watcher goes before its signal, so the event loop never watches a closed one.
    native_->wakeWatch.reset();
}

bool UdpEndpoint::isActive() const
{
    return native_->socket != os::kNoSocket;
}

void UdpEndpoint::setHandler(Handler handler)
{
    handler_ = std::move(handler);
}

void UdpEndpoint::activate()
{
    if (isActive())
        return;
    if (!native_->wake.isValid() || !native_->stop.isValid())
        throw NetworkError("Could not create the endpoint's event descriptors");
    const std::uint32_t address = os::parseHost(config_.bind_address);
    native_->socket = os::openBoundSocket(address, config_.port, kWantedReceiveBuffer);
    stopping_ = false;
    receiver_ = std::thread([this] { receiveLoop(); });
}

void UdpEndpoint::stop()
{
    if (!isActive())
        return;
    stopping_ = true;
    native_->stop.raise();
    if (receiver_.joinable())
        receiver_.join();
    native_->stop.clear();
    os::closeSocket(native_->socket);
    native_->socket = os::kNoSocket;
    // The receiving thread is gone: nothing more can be queued, and nothing queued may outlive
    // the session. A wake-up still pending finds the queue empty.
    queue_.clear();
    discarded_ += taken_.size();
    taken_.clear();
    native_->wake.clear();
}

int UdpEndpoint::receiveBufferSize() const
{
    return isActive() ? os::receiveBufferSize(native_->socket) : 0;
}

void UdpEndpoint::receiveLoop()
{
    os::prepareReceivingThread("nimbrel-udp-rx");
    os::DatagramReader reader;
    while (!stopping_) {
        // The timeout only bounds a wait whose stop signal went missing.
        if (os::waitForDatagram(native_->socket, native_->stop, kPollTimeoutMs) !=
            os::WaitResult::Readable)
            continue;
        drainSocket(native_->socket, reader, queue_, stopping_, native_->wake);
    }
}

void UdpEndpoint::wakeOwner()
{
    native_->wake.raise();
}

void UdpEndpoint::onWake()
{
    native_->wake.clear();
    handleQueued();
}

void UdpEndpoint::handleQueued()
{
    // Woken inside a nested event loop that a handler turns (a message box): the datagrams wait
    // until that handler has returned, and the loop below, still running, takes them then.
    if (handling_)
        return;
    handling_ = true;
    const auto until = std::chrono::steady_clock::now() + kHandlingSlice;
    bool more = false;
    while (!taken_.empty() || queue_.takeInto(taken_, kTakeAtOnce) > 0) {
        // Off the list before the handler runs: a stop() inside it clears what is left.
        const Datagram datagram = std::move(taken_.front());
        taken_.pop_front();
        ++handled_;
        if (handler_) {
            try {
                handler_(datagram);
            } catch (...) {
                // Errors while a datagram is handled are dropped; the next one is handled.
            }
        }
        // A long queue is worked through in slices, with the window's other events between.
        if (std::chrono::steady_clock::now() >= until) {
            more = !taken_.empty() || queue_.keepAwake();
            break;
        }
    }
    handling_ = false;
    if (more)
        wakeOwner();
}

EndpointCounters UdpEndpoint::counters() const
{
    EndpointCounters counters;
    static_cast<QueueCounters&>(counters) = queue_.counters();
    counters.handled = handled_;
    counters.discarded_at_stop += discarded_;
    return counters;
}

void UdpEndpoint::send(const std::string& text, const std::string& host, std::uint16_t port,
                       int interface_index)
{
    sendTo(to_wire(text), os::parseHost(host), port, interface_index);
}

int UdpEndpoint::broadcast(const std::string& text)
{
    return broadcast(text, is_limited_broadcast(config_.broadcast_address)
                               ? os::broadcastInterfaces()
                               : std::vector<os::BroadcastInterface>{});
}

int UdpEndpoint::broadcast(const std::string& text,
                           const std::vector<os::BroadcastInterface>& broadcastInterfaces)
{
    const std::uint32_t destination = os::parseHost(config_.broadcast_address);
    const std::string bytes = to_wire(text);
    const std::set<int> interfaces = is_limited_broadcast(config_.broadcast_address)
                                         ? indexesOf(broadcastInterfaces)
                                         : std::set<int>{};
    if (interfaces.empty()) {
        sendTo(bytes, destination, config_.port, 0);
        return 1;
    }
    int sent = 0;
    std::string lastError;
    for (int index : interfaces) {
        try {
            sendTo(bytes, destination, config_.port, index);
            ++sent;
        } catch (const NetworkError& error) {
            lastError = error.what();
        }
    }
    if (sent == 0)
        throw NetworkError(lastError);
    return sent;
}

void UdpEndpoint::broadcastVia(const std::string& text, int interface_index)
{
    const int index = is_limited_broadcast(config_.broadcast_address) ? interface_index : 0;
    sendTo(to_wire(text), os::parseHost(config_.broadcast_address), config_.port, index);
}

void UdpEndpoint::sendTo(const std::string& bytes, std::uint32_t address, std::uint16_t port,
                         int interface_index)
{
    if (!isActive())
        throw NetworkError("Socket is not bound");
    os::sendDatagram(native_->socket, bytes, address, port, interface_index);
}

} // namespace nimbrel
