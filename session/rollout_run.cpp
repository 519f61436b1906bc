#include "session/rollout_run.h"

namespace nimbrel {

RolloutRun::RolloutRun(RolloutTransport transport, RolloutTimings timings,
                       const DeviceRegistry& listed, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), timings_(timings), listed_(listed)
{
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, and the device needs the whole pause to store
    // each file.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RolloutRun::onTimeout);
}

void RolloutRun::start(std::vector<WebServer> devices, WifiValues values, std::string adminPassword)
{
    if (isRunning())
        return;
    devices_ = std::move(devices);
    results_.assign(devices_.size(), RolloutResult{});
    values_ = std::move(values);
    adminPassword_ = std::move(adminPassword);
    current_ = 0;
    cancelling_ = false;
    held_ = false;
    if (devices_.empty()) {
        Q_EMIT finished();
        return;
    }
    Q_EMIT started();
    beginDevice();
}

void RolloutRun::cancel()
{
    if (!isRunning())
        return;
    cancelling_ = true;
    // Nothing has gone to this device yet: it is left as it is, like those after it. (Between
    // two devices the next one sees the flag.)
    if (phase_ == Phase::AwaitingSettings)
        finishDevice({RolloutOutcome::Cancelled, {}});
}

int RolloutRun::millisecondsLeft() const
{
    if (!isRunning())
        return 0;
    const int perDevice = static_cast<int>(kWriteMessageCount - 1) * timings_.pauseMs;
    const int after = cancelling_ ? 0 : deviceCount() - current_ - 1;
    int current = 0;
    if (phase_ == Phase::NextDevice || phase_ == Phase::AwaitingSettings)
        current = perDevice;
    else if (phase_ == Phase::Writing)
        current = static_cast<int>(kWriteMessageCount - nextMessage_) * timings_.pauseMs;
    return current + after * perDevice;
}

void RolloutRun::beginDevice()
{
    phase_ = Phase::AwaitingSettings;
    timer_.start(timings_.settingsReplyTimeoutMs);
    Q_EMIT deviceStarted(current_);
    // A receiver may have cancelled, which has already ended this device unasked.
    if (cancelling_ || endIfNotWritable())
        return;
    const WebServer& device = currentRecord();
    sendGuarded([&] { transport_.requestSettings(device.ip, device.interface_index); });
}

bool RolloutRun::endIfNotWritable()
{
    const WebServer& device = currentRecord();
    const auto fault = listing_fault(device, listed_.find(device.ip));
    if (fault)
        finishDevice({*fault, {}});
    return fault.has_value();
}

bool RolloutRun::fromCurrentDevice(const std::string& sender, int interfaceIndex) const
{
    return sender == currentRecord().ip &&
           arrived_on_device_interface(currentRecord().interface_index, interfaceIndex);
}

bool RolloutRun::sendGuarded(const std::function<void()>& send)
{
    // A send the platform refuses ends this device, not the roll-out (nor the window's thread).
    try {
        send();
        return true;
    } catch (const std::exception& error) {
        finishDevice({RolloutOutcome::SendFailed, error.what()});
        return false;
    }
}

bool RolloutRun::takeSettingsReply(const std::string& sender, const std::string& text,
                                   int interfaceIndex)
{
    if (phase_ != Phase::AwaitingSettings || !fromCurrentDevice(sender, interfaceIndex))
        return false;
    WebServer replied = currentRecord();
    // A reply of the wrong shape is no reply: keep waiting, the timeout ends the wait.
    if (!parse_network_response(replied, text))
        return false;
    timer_.stop();
    // Another device may have answered from this address while this one was asked: the reply
    // could be either's, and both would take the messages.
    if (endIfNotWritable())
        return true;
    const WebServer composed = rollout_record(replied, values_);
    if (auto fault = rollout_record_fault(composed, adminPassword_)) {
        finishDevice({RolloutOutcome::CheckFailed, *fault});
        return true;
    }
    messages_ = scrambled_write_messages(shown_write_settings(composed), adminPassword_);
    nextMessage_ = 0;
    phase_ = Phase::Writing;
    writeNextMessage();
    return true;
}

void RolloutRun::writeNextMessage()
{
    const std::string& message = messages_[nextMessage_];
    if (!sendGuarded([&] { transport_.broadcastVia(message, currentRecord().interface_index); }))
        return;
    ++nextMessage_;
    if (nextMessage_ < messages_.size()) {
        timer_.start(timings_.pauseMs);
        return;
    }
    phase_ = Phase::AwaitingVerdict;
    timer_.start(timings_.verdictTimeoutMs);
}

bool RolloutRun::takeVerdict(const std::string& sender, Verdict verdict, int interfaceIndex)
{
    // Only once the whole set is out: the device answers its update marker, nothing before.
    if (phase_ != Phase::AwaitingVerdict || !fromCurrentDevice(sender, interfaceIndex))
        return false;
    if (verdict == Verdict::Error) {
        finishDevice({RolloutOutcome::WrongPassword, {}});
        return true;
    }
    // The list drops the device before the next one is asked for its settings.
    Q_EMIT deviceSaved(currentRecord().ip);
    finishDevice({RolloutOutcome::Saved, {}});
    return true;
}

void RolloutRun::onTimeout()
{
    switch (phase_) {
    case Phase::AwaitingSettings:
        finishDevice({RolloutOutcome::NoSettingsReply, {}});
        break;
    case Phase::Writing:
        writeNextMessage();
        break;
    case Phase::AwaitingVerdict:
        finishDevice({RolloutOutcome::NoVerdict, {}});
        break;
    case Phase::NextDevice:
    case Phase::Idle:
        break;
    }
}

void RolloutRun::finishDevice(RolloutResult result)
{
    timer_.stop();
    const int index = current_;
    results_[static_cast<std::size_t>(index)] = std::move(result);
    ++current_;
    const bool more = !cancelling_ && current_ < deviceCount();
    // The device's own result goes out first, then the next device begins.
    phase_ = more ? Phase::NextDevice : Phase::Idle;
    Q_EMIT deviceFinished(index, results_[static_cast<std::size_t>(index)]);
    if (phase_ == Phase::Idle) {
        Q_EMIT finished();
        return;
    }
    queueNextDevice();
}

void RolloutRun::queueNextDevice()
{
    // From the event loop, not from here: when every send fails (the network is gone), the
    // devices must not each nest one call deeper.
    beginQueued_ = true;
    QTimer::singleShot(0, this, &RolloutRun::beginNextDevice);
}

void RolloutRun::beginNextDevice()
{
    beginQueued_ = false;
    if (cancelling_) {
        phase_ = Phase::Idle;
        Q_EMIT finished();
        return;
    }
    if (held_)
        return;
    beginDevice();
}

void RolloutRun::setHeld(bool held)
{
    held_ = held;
    if (!held_ && phase_ == Phase::NextDevice && !beginQueued_)
        queueNextDevice();
}

} // namespace nimbrel
