#include "session/rollout_run.h"

#include <algorithm>
#include <utility>

namespace nimbrel {

RolloutRun::RolloutRun(RolloutTransport transport, RolloutTimings timings,
                       const DeviceRegistry& listed, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), timings_(timings), listed_(listed)
{
    for (InFlight& slot : slots_) {
        slot.timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early, and the device needs the whole pause to store
        // each file.
        slot.timer.setTimerType(Qt::PreciseTimer);
        connect(&slot.timer, &QTimer::timeout, this, [this, &slot] { onTimeout(slot); });
    }
}

void RolloutRun::start(std::vector<WebServer> devices, WifiValues values, std::string adminPassword,
                       int devicesAtATime)
{
    if (isRunning())
        return;
    devices_ = std::move(devices);
    results_.assign(devices_.size(), RolloutResult{});
    values_ = std::move(values);
    adminPassword_ = std::move(adminPassword);
    devicesAtATime_ = std::clamp(devicesAtATime, 1, kMaxDevicesAtATime);
    next_ = 0;
    cancelling_ = false;
    held_ = false;
    if (devices_.empty()) {
        Q_EMIT finished();
        return;
    }
    running_ = true;
    Q_EMIT started();
    beginDevices();
}

void RolloutRun::cancel()
{
    if (!isRunning())
        return;
    cancelling_ = true;
    // Nothing has gone to a device still being asked: it is left as it is, like those not begun.
    // (With none in flight, the begin already queued sees the flag.)
    for (const int index : devicesInFlight()) {
        for (InFlight& slot : slots_)
            if (slot.index == index && slot.phase == Phase::AwaitingSettings)
                finishDevice(slot, {RolloutOutcome::Cancelled, {}});
    }
}

std::vector<int> RolloutRun::devicesInFlight() const
{
    std::vector<int> indexes;
    for (const InFlight& slot : slots_)
        if (slot.phase != Phase::Idle)
            indexes.push_back(slot.index);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

int RolloutRun::inFlightCount() const
{
    return static_cast<int>(std::count_if(
        slots_.begin(), slots_.end(), [](const InFlight& s) { return s.phase != Phase::Idle; }));
}

RolloutRun::Phase RolloutRun::phaseOf(int index) const
{
    for (const InFlight& slot : slots_)
        if (slot.phase != Phase::Idle && slot.index == index)
            return slot.phase;
    return Phase::Idle;
}

int RolloutRun::currentDevice() const
{
    if (!isRunning())
        return -1;
    const std::vector<int> inFlight = devicesInFlight();
    return inFlight.empty() ? next_ : inFlight.front();
}

RolloutRun::Phase RolloutRun::phase() const
{
    if (!isRunning())
        return Phase::Idle;
    const std::vector<int> inFlight = devicesInFlight();
    return inFlight.empty() ? Phase::NextDevice : phaseOf(inFlight.front());
}

int RolloutRun::millisecondsLeftOf(const InFlight& slot) const
{
    switch (slot.phase) {
    case Phase::AwaitingSettings:
        return static_cast<int>(kWriteMessageCount - 1) * timings_.pauseMs;
    case Phase::Writing:
        return static_cast<int>(kWriteMessageCount - slot.nextMessage) * timings_.pauseMs;
    case Phase::AwaitingVerdict:
    case Phase::NextDevice:
    case Phase::Idle:
        break;
    }
    return 0;
}

int RolloutRun::millisecondsLeft() const
{
    if (!isRunning())
        return 0;
    const int perDevice = static_cast<int>(kWriteMessageCount - 1) * timings_.pauseMs;
    // One lane per device at a time, each starting with what its device in flight still needs.
    std::vector<int> lanes;
    for (const InFlight& slot : slots_)
        if (slot.phase != Phase::Idle)
            lanes.push_back(millisecondsLeftOf(slot));
    lanes.resize(static_cast<std::size_t>(devicesAtATime_), 0);
    std::sort(lanes.begin(), lanes.end());
    // No lane holds more than one device's time, so the devices not yet begun go round the lanes
    // in turn, from the one free first.
    const int waiting = cancelling_ ? 0 : deviceCount() - next_;
    int longest = 0;
    for (int lane = 0; lane < devicesAtATime_; ++lane) {
        const int more = waiting / devicesAtATime_ + (lane < waiting % devicesAtATime_ ? 1 : 0);
        longest = std::max(longest, lanes[static_cast<std::size_t>(lane)] + more * perDevice);
    }
    return longest;
}

bool RolloutRun::mayBeginNext() const
{
    if (!isRunning() || cancelling_ || held_ || next_ >= deviceCount() ||
        inFlightCount() >= devicesAtATime_)
        return false;
    // One device per address in flight: its reply and verdict could be told from no other's.
    const std::string& ip = devices_[static_cast<std::size_t>(next_)].ip;
    return std::none_of(slots_.begin(), slots_.end(), [&](const InFlight& slot) {
        return slot.phase != Phase::Idle && record(slot).ip == ip;
    });
}

void RolloutRun::queueBegin()
{
    // From the event loop, not from here: when every send fails (the network is gone), the
    // devices must not each nest one call deeper.
    if (beginQueued_)
        return;
    beginQueued_ = true;
    QTimer::singleShot(0, this, &RolloutRun::beginDevices);
}

void RolloutRun::beginDevices()
{
    beginQueued_ = false;
    if (!isRunning())
        return;
    if (cancelling_) {
        if (inFlightCount() == 0)
            endRun();
        return;
    }
    // A device that ends as it begins queues the next begin; the rest wait for it.
    while (!beginQueued_ && mayBeginNext())
        beginDevice(*freeSlot());
}

RolloutRun::InFlight* RolloutRun::freeSlot()
{
    for (InFlight& slot : slots_)
        if (slot.phase == Phase::Idle)
            return &slot;
    return nullptr;
}

void RolloutRun::beginDevice(InFlight& slot)
{
    const int index = next_++;
    slot.index = index;
    slot.phase = Phase::AwaitingSettings;
    slot.timer.start(timings_.settingsReplyTimeoutMs);
    Q_EMIT deviceStarted(index);
    // A receiver may have cancelled, which has already ended this device unasked.
    if (slot.phase != Phase::AwaitingSettings || slot.index != index || endIfNotWritable(slot))
        return;
    const WebServer& device = record(slot);
    sendGuarded(slot, [&] { transport_.requestSettings(device); });
}

void RolloutRun::endRun()
{
    running_ = false;
    Q_EMIT finished();
}

bool RolloutRun::endIfNotWritable(InFlight& slot)
{
    const WebServer& device = record(slot);
    const auto fault = listing_fault(device, listed_.find(device.ip));
    if (fault)
        finishDevice(slot, {*fault, {}});
    return fault.has_value();
}

const RolloutRun::InFlight* RolloutRun::inFlightFrom(const std::string& sender,
                                                     int interfaceIndex) const
{
    for (const InFlight& slot : slots_)
        if (slot.phase != Phase::Idle && sender == record(slot).ip &&
            arrived_on_device_interface(record(slot).interface_index, interfaceIndex))
            return &slot;
    return nullptr;
}

RolloutRun::InFlight* RolloutRun::inFlightFrom(const std::string& sender, int interfaceIndex)
{
    return const_cast<InFlight*>(std::as_const(*this).inFlightFrom(sender, interfaceIndex));
}

bool RolloutRun::awaitsVerdictFrom(const std::string& sender, int interfaceIndex) const
{
    const InFlight* slot = inFlightFrom(sender, interfaceIndex);
    return slot != nullptr && slot->phase == Phase::AwaitingVerdict;
}

bool RolloutRun::sendGuarded(InFlight& slot, const std::function<void()>& send)
{
    // A send the platform refuses ends this device, not the roll-out (nor the window's thread).
    try {
        send();
        return true;
    } catch (const std::exception& error) {
        finishDevice(slot, {RolloutOutcome::SendFailed, error.what()});
        return false;
    }
}

bool RolloutRun::takeSettingsReply(const std::string& sender, const std::string& text,
                                   int interfaceIndex)
{
    InFlight* slot = inFlightFrom(sender, interfaceIndex);
    if (slot == nullptr || slot->phase != Phase::AwaitingSettings)
        return false;
    WebServer replied = record(*slot);
    // A reply of the wrong shape is no reply: keep waiting, the timeout ends the wait.
    if (!parse_network_response(replied, text))
        return false;
    slot->timer.stop();
    // Another device may have answered from this address while this one was asked: the reply
    // could be either's, and both would take the messages.
    if (endIfNotWritable(*slot))
        return true;
    const WebServer composed = rollout_record(replied, values_);
    if (auto fault = rollout_record_fault(composed, adminPassword_)) {
        finishDevice(*slot, {RolloutOutcome::CheckFailed, *fault});
        return true;
    }
    slot->messages = scrambled_write_messages(shown_write_settings(composed), adminPassword_);
    slot->nextMessage = 0;
    slot->phase = Phase::Writing;
    writeNextMessage(*slot);
    return true;
}

void RolloutRun::writeNextMessage(InFlight& slot)
{
    const std::string& message = slot.messages[slot.nextMessage];
    if (!sendGuarded(slot, [&] { transport_.writeMessage(record(slot), message); }))
        return;
    slot.sinceMessage.start();
    ++slot.nextMessage;
    if (slot.nextMessage < slot.messages.size()) {
        slot.timer.start(timings_.pauseMs);
        return;
    }
    slot.phase = Phase::AwaitingVerdict;
    slot.timer.start(timings_.verdictTimeoutMs);
}

bool RolloutRun::takeVerdict(const std::string& sender, Verdict verdict, int interfaceIndex)
{
    // Only once the whole set is out: the device answers its update marker, nothing before.
    InFlight* slot = inFlightFrom(sender, interfaceIndex);
    if (slot == nullptr || slot->phase != Phase::AwaitingVerdict)
        return false;
    if (verdict == Verdict::Error) {
        finishDevice(*slot, {RolloutOutcome::WrongPassword, {}});
        return true;
    }
    // The list drops the device before the next one is asked for its settings.
    Q_EMIT deviceSaved(record(*slot).ip);
    finishDevice(*slot, {RolloutOutcome::Saved, {}});
    return true;
}

void RolloutRun::onTimeout(InFlight& slot)
{
    switch (slot.phase) {
    case Phase::AwaitingSettings:
        finishDevice(slot, {RolloutOutcome::NoSettingsReply, {}});
        break;
    case Phase::Writing:
        if (const qint64 left = timings_.pauseMs * 1000000LL - slot.sinceMessage.nsecsElapsed();
            left > 0) {
            slot.timer.start(static_cast<int>((left + 999999) / 1000000));
            break;
        }
        writeNextMessage(slot);
        break;
    case Phase::AwaitingVerdict:
        finishDevice(slot, {RolloutOutcome::NoVerdict, {}});
        break;
    case Phase::NextDevice:
    case Phase::Idle:
        break;
    }
}

void RolloutRun::finishDevice(InFlight& slot, RolloutResult result)
{
    slot.timer.stop();
    slot.phase = Phase::Idle;
    slot.messages = {};
    const int index = slot.index;
    slot.index = -1;
    results_[static_cast<std::size_t>(index)] = std::move(result);
    // Decided before the device's result goes out, whatever its receivers then do.
    const bool more = !cancelling_ && next_ < deviceCount();
    const bool last = !more && inFlightCount() == 0;
    if (last)
        running_ = false;
    Q_EMIT deviceFinished(index, results_[static_cast<std::size_t>(index)]);
    if (last) {
        Q_EMIT finished();
        return;
    }
    if (more)
        queueBegin();
}

void RolloutRun::setHeld(bool held)
{
    held_ = held;
    if (!held_ && isRunning())
        queueBegin();
}

} // namespace nimbrel
