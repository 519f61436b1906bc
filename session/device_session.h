#pragma once
// The session with the devices, without widgets: the endpoint, the search, what every received
// datagram does (announcements into the registry, settings replies into their device, verdicts to
// the write that awaits them), the write of a device's six messages and its verdict, and the
// roll-out. The window and the command line are front ends on it: they call its operations and
// listen to its signals, which say what changed.

#include "config/write_set.h"
#include "devices/device_registry.h"
#include "net/network_interfaces.h"
#include "net/protocol.h"
#include "net/udp_endpoint.h"
#include "session/rollout_run.h"
#include "util/search_entries.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

namespace nimbrel {

class NetworkSearch;

struct SessionOptions {
    EndpointConfig endpoint;            // the programs always use 0.0.0.0, 12340, 255.255.255.255
    int sendPauseMs = 200;              // between the messages of a write
    int noAnswerHintMs = 3000;          // a search unanswered this long: nothing answered
    int rolloutReplyTimeoutMs = 3000;   // a roll-out waits this long for a device's settings
    int rolloutVerdictTimeoutMs = 5000; // and this long for its verdict
};

class DeviceSession : public QObject {
    Q_OBJECT
public:
    // servers: the devices found, which outlive the session.
    explicit DeviceSession(DeviceRegistry& servers, SessionOptions options = {},
                           QObject* parent = nullptr);
    ~DeviceSession() override;

    // Binds the endpoint and starts receiving. Throws NetworkError; a port held by another
    // program gives "Could not bind socket. Address and port are already in use."
    void activate();
    // No datagram is handled once this has returned.
    void stop();
    bool isActive() const { return server->isActive(); }

    DeviceRegistry& devices() { return servers; }
    const DeviceRegistry& devices() const { return servers; }
    const UdpEndpoint& endpoint() const { return *server; }
    const std::string& broadcastAddress() const { return options_.endpoint.broadcast_address; }

    // "find_QUORIX" on every interface, and to every address of the remembered networks. A
    // search that finds the list still empty after a while ends in nothingAnswered().
    void search();
    // "find_QUORIX" to every address the entries name, one by one through the routing table,
    // paced; it ends in networkSearchFinished(). A device found so, not on the segment of the
    // interface it answered on, is routed: its writes go to its own address.
    void searchNetworks(const std::vector<SearchEntry>& entries);
    // Networks searched again with every search().
    void setRememberedNetworks(std::vector<SearchEntry> entries);
    bool isSearchingNetworks() const;

    // A received datagram, as the endpoint hands it on: announcements and settings replies are
    // taken from anyone, a verdict only from the device a write awaits it from.
    void serverUDPRead(const Datagram& datagram);
    void readAnnouncement(const std::string& sender, const std::string& text, int interfaceIndex);
    void readNetworkResponse(const std::string& sender, const std::string& text,
                             int interfaceIndex);

    // "get_network" to the device, through the interface it was found on.
    void requestSettings(const WebServer& device);

    // The six messages of the settings to the device, scrambled with the key and paced
    // sendPauseMs apart (the caller's thread waits meanwhile), through the interface the device
    // was found on. Its verdict is awaited from then on, until it comes or another write
    // replaces this one. A refused first message leaves the verdict awaited before, if any.
    void write(const WebServer& device, WriteSettings settings, const std::string& key);
    // The address whose verdict is awaited; empty when none is.
    const std::string& writeTarget() const { return write_target; }
    // True while a verdict is being shown: no verdict is taken meanwhile.
    bool verdictBusy() const { return verdict_busy; }

    // The device leaves the list (after a saved write: it restarts, and is listed again when
    // it answers a search).
    void removeDevice(const std::string& ip);
    // Forgets every device, and the count of those a full list left out.
    void clearDevices();

    RolloutRun& rollout() { return *rollout_; }
    const RolloutRun& rollout() const { return *rollout_; }

Q_SIGNALS:
    // The registry gained the record now at this position.
    void deviceAdded(int position);
    // The record at this position changed in place (another device answers from its address).
    void deviceChanged(int position);
    // The record that was at this position is gone.
    void deviceRemoved(int position);
    void devicesCleared();
    // Distinct addresses a full list has left out so far.
    void notListedChanged(int count);
    // A settings reply from a listed device, on its interface: stored when it had 13 parts.
    void settingsReplied(const std::string& ip, bool stored);
    // The verdict on the last write. Whoever shows it may take its time: no other datagram is
    // handled until every receiver has returned.
    void writeVerdict(const std::string& ip, nimbrel::Verdict verdict);
    // After each message of a write has gone out.
    void writeProgress(int sent, int total);
    // A search has had no answer: the list is still empty.
    void nothingAnswered();
    // Every address of the networks searched has been sent to, or refused by the platform.
    void networkSearchFinished(int sent, int failed, const std::string& lastError);

private:
    void createRollout();
    void createNetworkSearch();
    // Where the record came from: its interface, or the network a search sent to.
    void describeFinding(WebServer& record);
    bool onInterfaceSegment(const WebServer& record) const;
    std::string interfaceLabel(int index);
    // One message of a write: by broadcast through the device's interface, or to a routed
    // device's own address.
    void sendWriteMessage(const WebServer& device, const std::string& bytes);
    bool awaitsVerdictFrom(const std::string& sender, int interfaceIndex) const;
    void handleWriteVerdict(Verdict verdict);
    void noAnswerTimeout();

    DeviceRegistry& servers;
    SessionOptions options_;
    UdpEndpoint* server;
    RolloutRun* rollout_;
    NetworkSearch* networkSearch_;
    std::vector<SearchEntry> remembered_;
    // The computer's interfaces as the last search found them, and names of others met since.
    std::vector<os::BroadcastInterface> interfaces_;
    std::map<int, std::string> interfaceNames_;
    QTimer* timer_no_answer;
    bool verdict_busy = false;
    std::string write_target;
    // The interface write_target was found on: its verdict counts only from there.
    int writeInterface_ = 0;
};

} // namespace nimbrel
