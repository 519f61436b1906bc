#include "session/device_session.h"

#include "session/network_search.h"
#include "util/scoped_flag.h"

#include <QThread>

#include <algorithm>

#include <utility>

namespace nimbrel {

DeviceSession::DeviceSession(DeviceRegistry& registry, SessionOptions options, QObject* parent)
    : QObject(parent), servers(registry), options_(std::move(options))
{
    server = new UdpEndpoint(options_.endpoint, this);
    server->setObjectName(QStringLiteral("server"));
    // Whatever escapes the handling of one datagram is dropped with it: a stray datagram must
    // never stop the next one or reach the user.
    server->setHandler([this](const Datagram& datagram) { serverUDPRead(datagram); });

    timer_no_answer = new QTimer(this);
    timer_no_answer->setObjectName(QStringLiteral("timer_no_answer"));
    timer_no_answer->setSingleShot(true);
    timer_no_answer->setInterval(options_.noAnswerHintMs);
    connect(timer_no_answer, &QTimer::timeout, this, &DeviceSession::noAnswerTimeout);

    createRollout();
    createNetworkSearch();
}

DeviceSession::~DeviceSession()
{
    // No datagram may reach the session's receivers once they start to go.
    server->stop();
}

void DeviceSession::createRollout()
{
    // Both as a single write goes: through the interface the device was found on, a routed
    // device at its own address.
    const RolloutTransport transport{
        [this](const WebServer& device) { requestSettings(device); },
        [this](const WebServer& device, const std::string& bytes) {
            sendWriteMessage(device, bytes);
        },
    };
    const RolloutTimings timings{options_.rolloutReplyTimeoutMs, options_.sendPauseMs,
                                 options_.rolloutVerdictTimeoutMs};
    rollout_ = new RolloutRun(transport, timings, servers, this);
    // The roll-out owns every verdict until it ends: a single write still awaiting one is
    // superseded, as a new write supersedes it.
    connect(rollout_, &RolloutRun::started, this, [this] { write_target.clear(); });
    // As after a single write: the device restarts and is listed again when it answers.
    connect(rollout_, &RolloutRun::deviceSaved, this,
            [this](const std::string& ip) { removeDevice(ip); });
}

void DeviceSession::createNetworkSearch()
{
    // Through the routing table: the networks searched lie past a router.
    networkSearch_ = new NetworkSearch(
        [this](AddressValue address) {
            server->send(kSearchWord, int_to_ip(address), server->port());
        },
        this);
    connect(networkSearch_, &NetworkSearch::finished, this, &DeviceSession::networkSearchFinished);
}

void DeviceSession::activate()
{
    server->activate();
}

void DeviceSession::stop()
{
    server->stop();
}

void DeviceSession::search()
{
    interfaces_ = os::broadcastInterfaces();
    if (!remembered_.empty())
        networkSearch_->search(remembered_);
    server->broadcast(kSearchWord, interfaces_);
    // Counted from the first search left unanswered: later ones must not put the moment off.
    if (servers.count() == 0 && !timer_no_answer->isActive())
        timer_no_answer->start();
}

void DeviceSession::searchNetworks(const std::vector<SearchEntry>& entries)
{
    interfaces_ = os::broadcastInterfaces();
    networkSearch_->search(entries);
}

void DeviceSession::setRememberedNetworks(std::vector<SearchEntry> entries)
{
    remembered_ = std::move(entries);
}

bool DeviceSession::isSearchingNetworks() const
{
    return networkSearch_->isRunning();
}

void DeviceSession::noAnswerTimeout()
{
    if (servers.count() == 0)
        Q_EMIT nothingAnswered();
}

void DeviceSession::serverUDPRead(const Datagram& datagram)
{
    const std::string& text = datagram.bytes;
    const std::string& sender = datagram.sender;
    const int interfaceIndex = datagram.interface_index;
    switch (classify_datagram(text)) {
    case DatagramKind::Announcement:
        readAnnouncement(sender, text, interfaceIndex);
        break;
    case DatagramKind::SettingsReply:
        readNetworkResponse(sender, text, interfaceIndex);
        rollout_->takeSettingsReply(sender, text, interfaceIndex);
        break;
    case DatagramKind::Other:
        // While a roll-out runs no single write awaits a verdict: the roll-out takes the one
        // from a device it has just written, once. From anyone else the text is noise.
        if (awaitsVerdictFrom(sender, interfaceIndex)) {
            if (const auto verdict = parse_verdict(text))
                handleWriteVerdict(*verdict);
        } else if (rollout_->awaitsVerdictFrom(sender, interfaceIndex)) {
            if (const auto verdict = parse_verdict(text))
                rollout_->takeVerdict(sender, *verdict, interfaceIndex);
        }
        break;
    }
}

void DeviceSession::readAnnouncement(const std::string& sender, const std::string& text,
                                     int interfaceIndex)
{
    int position = -1;
    switch (servers.hear_announcement(sender, text, interfaceIndex, position)) {
    case DeviceRegistry::Heard::Added:
        describeFinding(servers.at(position));
        Q_EMIT deviceAdded(position);
        break;
    case DeviceRegistry::Heard::Conflict:
        Q_EMIT deviceChanged(position);
        break;
    case DeviceRegistry::Heard::NotListed:
        Q_EMIT notListedChanged(servers.not_listed_count());
        break;
    case DeviceRegistry::Heard::Known:
        break;
    }
}

void DeviceSession::describeFinding(WebServer& record)
{
    const SearchEntry* entry = networkSearch_->entryNaming(record.address);
    record.routed = entry != nullptr && !onInterfaceSegment(record);
    record.found_by = record.routed ? entry->text : interfaceLabel(record.interface_index);
}

bool DeviceSession::onInterfaceSegment(const WebServer& record) const
{
    // Without the limited broadcast (a test's loopback capture) no segment is known.
    if (!is_limited_broadcast(options_.endpoint.broadcast_address))
        return false;
    return std::any_of(interfaces_.begin(), interfaces_.end(), [&](const auto& interface) {
        const AddressValue mask = prefix_mask(interface.prefix_length);
        return interface.index == record.interface_index &&
               (ip_to_int(interface.address) & mask) == (record.address & mask);
    });
}

std::string DeviceSession::interfaceLabel(int index)
{
    for (const os::BroadcastInterface& interface : interfaces_)
        if (interface.index == index)
            return interface.name;
    // Looked up once: thousands of devices answer on the same few interfaces.
    const auto known = interfaceNames_.find(index);
    if (known != interfaceNames_.end())
        return known->second;
    return interfaceNames_[index] = os::interfaceName(index);
}

void DeviceSession::readNetworkResponse(const std::string& sender, const std::string& text,
                                        int interfaceIndex)
{
    WebServer* target = servers.find(sender);
    // From the device's address on another network: another device's settings.
    if (target == nullptr || !arrived_on_device_interface(target->interface_index, interfaceIndex))
        return;
    const bool stored = parse_network_response(*target, text);
    Q_EMIT settingsReplied(sender, stored);
}

void DeviceSession::requestSettings(const WebServer& device)
{
    server->send(kSettingsRequest, device.ip, server->port(), device.interface_index);
}

void DeviceSession::write(const WebServer& device, WriteSettings settings, const std::string& key)
{
    settings.target = device.ip;
    const WriteMessages messages = scrambled_write_messages(settings, key);
    // Through the interface the device was found on (a routed device: to its own address), so the
    // write reaches it and no other network.
    const int interfaceIndex = device.interface_index;
    const std::string previousTarget = std::exchange(write_target, device.ip);
    const int previousInterface = std::exchange(writeInterface_, interfaceIndex);
    try {
        sendWriteMessage(device, messages[0]);
    } catch (const NetworkError&) {
        // Nothing reached the device, so no verdict can come from it: the write never happened.
        write_target = previousTarget;
        writeInterface_ = previousInterface;
        throw;
    }
    const int total = static_cast<int>(messages.size());
    Q_EMIT writeProgress(1, total);
    for (int i = 1; i < total; ++i) {
        // The device needs time to store each file; the caller's thread waits on purpose.
        QThread::msleep(static_cast<unsigned long>(options_.sendPauseMs));
        sendWriteMessage(device, messages[static_cast<std::size_t>(i)]);
        Q_EMIT writeProgress(i + 1, total);
    }
}

void DeviceSession::sendWriteMessage(const WebServer& device, const std::string& bytes)
{
    if (device.routed)
        server->send(bytes, device.ip, server->port(), device.interface_index);
    else
        server->broadcastVia(bytes, device.interface_index);
}

bool DeviceSession::awaitsVerdictFrom(const std::string& sender, int interfaceIndex) const
{
    // The written device's address on another network is another device.
    return !verdict_busy && !write_target.empty() && sender == write_target &&
           arrived_on_device_interface(writeInterface_, interfaceIndex);
}

void DeviceSession::handleWriteVerdict(Verdict verdict)
{
    const std::string ip = write_target;
    // A refused write is over at once; a saved device is taken off the list once it is shown.
    if (verdict == Verdict::Error)
        write_target.clear();
    {
        // verdict_busy is true exactly while the verdict is being shown.
        const ScopedFlag shown(verdict_busy);
        Q_EMIT writeVerdict(ip, verdict);
    }
    if (verdict == Verdict::Error)
        return;
    // The device restarts, possibly under another address: it is listed again when it answers.
    // Looked up once the verdict has been shown, by the address awaited then.
    removeDevice(write_target);
    write_target.clear();
}

void DeviceSession::removeDevice(const std::string& ip)
{
    const int position = servers.remove(ip);
    if (position >= 0)
        Q_EMIT deviceRemoved(position);
}

void DeviceSession::clearDevices()
{
    timer_no_answer->stop();
    servers.clear();
    Q_EMIT devicesCleared();
    Q_EMIT notListedChanged(0);
}

} // namespace nimbrel
