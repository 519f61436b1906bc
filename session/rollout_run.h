#pragma once
// Runs a Wi-Fi roll-out: the chosen devices one at a time, in list order. For each it checks that
// the list still shows that device alone at its address, asks for the current settings, composes
// them with the new Wi-Fi values, checks them as "Send" does, checks the list once more, writes
// the six messages paced like "Send" and waits for the device's verdict. Everything runs on
// timers of the owner's thread, so whatever front end shows it keeps working throughout; the
// session hands in the settings replies and verdicts it receives, and the roll-out takes only
// those of the device it is working on, from its interface, once.

#include "devices/device_registry.h"
#include "devices/rollout_rules.h"
#include "net/protocol.h"

#include <QObject>
#include <QTimer>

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
    std::function<void(const std::string& ip, int interfaceIndex)> requestSettings;
    std::function<void(const std::string& bytes, int interfaceIndex)> broadcastVia;
};

class RolloutRun : public QObject {
    Q_OBJECT
public:
    // NextDevice: one device is done and the next is about to be asked; nothing is awaited.
    enum class Phase { Idle, NextDevice, AwaitingSettings, Writing, AwaitingVerdict };

    // listed: the devices listed now, which each device is checked against before it is asked
    // and again before it is written.
    RolloutRun(RolloutTransport transport, RolloutTimings timings, const DeviceRegistry& listed,
               QObject* parent = nullptr);

    // Starts on copies of the devices as they are now: a restarted one listed again is not
    // written twice. A device the list no longer shows as it was, or whose address another
    // device answers from too, is not written.
    void start(std::vector<WebServer> devices, WifiValues values, std::string adminPassword);
    // Finishes the device being written (its messages and its verdict) and writes no other;
    // a device still being asked for its settings is left unwritten at once.
    void cancel();
    // While held, no further device begins; the device being worked on goes on to its result.
    // Released, the roll-out carries on where it stood (or ends, if cancelled meanwhile).
    void setHeld(bool held);

    bool isRunning() const { return phase_ != Phase::Idle; }
    Phase phase() const { return phase_; }
    int deviceCount() const { return static_cast<int>(devices_.size()); }
    // The device being worked on, or -1.
    int currentDevice() const { return isRunning() ? current_ : -1; }
    const WebServer& device(int index) const
    {
        return devices_.at(static_cast<std::size_t>(index));
    }
    const std::vector<RolloutResult>& results() const { return results_; }
    // A guess at the time still needed, from the pacing and the devices left.
    int millisecondsLeft() const;

    // A settings reply received on that interface; true when it was the one awaited.
    bool takeSettingsReply(const std::string& sender, const std::string& text, int interfaceIndex);
    // A verdict received on that interface that no single write awaited; true when it was the
    // one awaited from the device just written.
    bool takeVerdict(const std::string& sender, Verdict verdict, int interfaceIndex);

Q_SIGNALS:
    void started();
    void deviceStarted(int index);
    void deviceFinished(int index, const nimbrel::RolloutResult& result);
    // "Success" from a device: it restarts, so the list drops it until it announces itself again.
    void deviceSaved(const std::string& ip);
    void finished();

private:
    void beginDevice();
    void beginNextDevice();
    void queueNextDevice();
    // Ends the current device unwritten when the list no longer allows writing it. True then.
    bool endIfNotWritable();
    bool fromCurrentDevice(const std::string& sender, int interfaceIndex) const;
    // Runs a send; on failure the device ends with the platform's text. False when it failed.
    bool sendGuarded(const std::function<void()>& send);
    void writeNextMessage();
    void finishDevice(RolloutResult result);
    void onTimeout();
    const WebServer& currentRecord() const { return devices_[static_cast<std::size_t>(current_)]; }

    RolloutTransport transport_;
    RolloutTimings timings_;
    const DeviceRegistry& listed_;
    QTimer timer_;
    Phase phase_ = Phase::Idle;
    std::vector<WebServer> devices_;
    std::vector<RolloutResult> results_;
    WifiValues values_;
    std::string adminPassword_;
    int current_ = 0;
    bool cancelling_ = false;
    bool held_ = false;
    // The next device's start is queued on the event loop.
    bool beginQueued_ = false;
    WriteMessages messages_; // the current device's six, scrambled
    std::size_t nextMessage_ = 0;
};

} // namespace nimbrel
