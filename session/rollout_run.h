#pragma once
// Runs a Wi-Fi roll-out: the chosen devices in list order, up to N of them at a time. For each it
// checks that the list still shows that device alone at its address, asks for the current
// settings, composes them with the new Wi-Fi values, checks them as "Send" does, checks the list
// once more, writes the six messages paced like "Send" and waits for the device's verdict. The
// sets of different devices interleave on the wire: every device hears every write and keeps only
// the messages addressed to it. Everything runs on timers of the owner's thread, so whatever
// front end shows it keeps working throughout; the session hands in the settings replies and
// verdicts it receives, and each goes to the one device in flight at its address and interface.

#include "devices/device_registry.h"
#include "devices/rollout_rules.h"
#include "net/protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace nimbrel {

struct RolloutTimings {
    int settingsReplyTimeoutMs = 3000;
    int pauseMs = 200; // between the six messages, as "Send" paces them
    int verdictTimeoutMs = 5000;
};

// How the roll-out reaches the devices, each through the interface it was found on; the session
// gives it its endpoint.
struct RolloutTransport {
    // "get_network" to the device.
    std::function<void(const WebServer& device)> requestSettings;
    // One message of the device's write: by broadcast through its interface, or, to a routed
    // device, to its own address.
    std::function<void(const WebServer& device, const std::string& bytes)> writeMessage;
};

class RolloutRun : public QObject {
    Q_OBJECT
public:
    // NextDevice: no device is in flight and the next is about to be asked; nothing is awaited.
    enum class Phase { Idle, NextDevice, AwaitingSettings, Writing, AwaitingVerdict };

    static constexpr int kMaxDevicesAtATime = 16;

    // listed: the devices listed now, which each device is checked against before it is asked
    // and again before it is written.
    RolloutRun(RolloutTransport transport, RolloutTimings timings, const DeviceRegistry& listed,
               QObject* parent = nullptr);

    // Starts on copies of the devices as they are now: a restarted one listed again is not
    // written twice. A device the list no longer shows as it was, or whose address another
    // device answers from too, is not written. devicesAtATime (1 to 16, clamped) devices are in
    // flight at most; a device waits for one at its address to end before it begins.
    void start(std::vector<WebServer> devices, WifiValues values, std::string adminPassword,
               int devicesAtATime = 1);
    // Finishes every device being written (its messages and its verdict) and writes no other;
    // a device still being asked for its settings is left unwritten at once.
    void cancel();
    // While held, no further device begins; the devices in flight go on to their results.
    // Released, the roll-out carries on where it stood (or ends, if cancelled meanwhile).
    void setHeld(bool held);

    bool isRunning() const { return running_; }
    int devicesAtATime() const { return devicesAtATime_; }
    int deviceCount() const { return static_cast<int>(devices_.size()); }
    const WebServer& device(int index) const
    {
        return devices_.at(static_cast<std::size_t>(index));
    }
    const std::vector<RolloutResult>& results() const { return results_; }

    // The devices in flight, in list order, and how far each is.
    std::vector<int> devicesInFlight() const;
    int inFlightCount() const;
    // Idle for a device not in flight.
    Phase phaseOf(int index) const;
    // The first device in flight, or the next to begin when none is; -1 when not running.
    int currentDevice() const;
    // The first device in flight's phase; NextDevice when none is in flight.
    Phase phase() const;
    // A guess at the time still needed, from the pacing, the devices left and how many go at once.
    int millisecondsLeft() const;

    // A settings reply received on that interface; true when a device in flight awaited it.
    bool takeSettingsReply(const std::string& sender, const std::string& text, int interfaceIndex);
    // Whether a device in flight at the address, found on that interface, awaits its verdict.
    bool awaitsVerdictFrom(const std::string& sender, int interfaceIndex) const;
    // A verdict received on that interface that no single write awaited; true when it was the
    // one awaited from a device whose set is out.
    bool takeVerdict(const std::string& sender, Verdict verdict, int interfaceIndex);

Q_SIGNALS:
    void started();
    void deviceStarted(int index);
    void deviceFinished(int index, const nimbrel::RolloutResult& result);
    // "Success" from a device: it restarts, so the list drops it until it announces itself again.
    void deviceSaved(const std::string& ip);
    void finished();

private:
    // One device in flight: which it is, how far it is, its timer (the settings reply, the
    // pauses, the verdict) and its six messages, scrambled. Idle: the slot is free.
    struct InFlight {
        int index = -1;
        Phase phase = Phase::Idle;
        QTimer timer;
        WriteMessages messages;
        std::size_t nextMessage = 0;
        // Since the last message went out: the next waits the whole pause, however early a
        // timer fires (on Windows a precise one may fire a fraction of a millisecond early).
        QElapsedTimer sinceMessage;
    };

    void queueBegin();
    void beginDevices();
    void beginDevice(InFlight& slot);
    bool mayBeginNext() const;
    void endRun();
    // Ends the device unwritten when the list no longer allows writing it. True then.
    bool endIfNotWritable(InFlight& slot);
    InFlight* inFlightFrom(const std::string& sender, int interfaceIndex);
    const InFlight* inFlightFrom(const std::string& sender, int interfaceIndex) const;
    InFlight* freeSlot();
    // Runs a send; on failure the device ends with the platform's text. False when it failed.
    bool sendGuarded(InFlight& slot, const std::function<void()>& send);
    void writeNextMessage(InFlight& slot);
    void finishDevice(InFlight& slot, RolloutResult result);
    void onTimeout(InFlight& slot);
    const WebServer& record(const InFlight& slot) const
    {
        return devices_[static_cast<std::size_t>(slot.index)];
    }
    // The time the device still needs, by the pacing.
    int millisecondsLeftOf(const InFlight& slot) const;

    RolloutTransport transport_;
    RolloutTimings timings_;
    const DeviceRegistry& listed_;
    std::array<InFlight, kMaxDevicesAtATime> slots_;
    std::vector<WebServer> devices_;
    std::vector<RolloutResult> results_;
    WifiValues values_;
    std::string adminPassword_;
    int devicesAtATime_ = 1;
    // The next device to begin.
    int next_ = 0;
    bool running_ = false;
    bool cancelling_ = false;
    bool held_ = false;
    // Devices begin from the event loop, not from the call that ended the one before.
    bool beginQueued_ = false;
};

} // namespace nimbrel
