/*
 * Simulates a set of devices answering one stream of datagrams. handle first offers each datagram
 * to every device as a file message, and only otherwise treats it as a search or a get_network
 * request. File messages collect in a per-device pending write until the update marker arrives;
 * finish_write then gives the verdict, stores the files, re-renders the announcement and starts a
 * restart window. During that window is_silent drops the device's answers. The caller learns when
 * the window closes through next_restart_end and clears it with finish_restarts.
 */
#include "devsim/simulator.h"

#include "devsim/file_store.h"
#include "devsim/settings_files.h"

#include <algorithm>

namespace nimbrel::devsim {

namespace {

// handle looks for this word anywhere in the datagram, so it need not be the whole payload.
constexpr std::string_view search_word = "find_QUORIX";
constexpr std::string_view get_network_word = "get_network";

std::string endpoint_text(AddressValue address, std::uint16_t port)
{
    return int_to_ip(address) + ":" + std::to_string(port);
}

} // namespace

// The first device with a given address wins and later duplicates are skipped. index_ maps each
// address to its position in devices_. devices_ only grows here, so the pointers that device() and
// files() return stay valid for the simulator's lifetime.
Simulator::Simulator(std::vector<DeviceInfo> devices, SimulatorConfig config)
    : config_(std::move(config))
{
    devices_.reserve(devices.size());
    for (auto& info : devices) {
        if (index_.contains(info.address)) {
            continue;
        }
        index_.emplace(info.address, devices_.size());
        SimDevice device;
        device.address_text = int_to_ip(info.address);
        // The announcement is rendered once here and again after each accepted write, so each
        // search reuses the stored text.
        device.announcement = announcement_text(info);
        device.info = std::move(info);
        devices_.push_back(std::move(device));
    }
}

// Each datagram takes exactly one path. Because search is tested before get_network, a datagram
// that contains both words is answered as a search.
HandleResult Simulator::handle(const Datagram& datagram, Clock::time_point now)
{
    HandleResult result;
    // Messages go first: an unscrambled one may carry the search word inside a file's content.
    if (take_file_message(datagram, now, result)) {
        return result;
    }
    if (datagram.bytes.find(search_word) != std::string_view::npos) {
        answer_search(datagram, now, result);
    } else if (datagram.bytes.find(get_network_word) != std::string_view::npos) {
        answer_get_network(datagram, now, result);
    }
    return result;
}

const DeviceInfo* Simulator::device(AddressValue address) const
{
    const auto it = index_.find(address);
    return it == index_.end() ? nullptr : &devices_[it->second].info;
}

const std::map<std::string, std::string>* Simulator::files(AddressValue address) const
{
    const auto it = index_.find(address);
    return it == index_.end() ? nullptr : &devices_[it->second].files;
}

// Returns a past time for a restart that is over but not yet cleared by finish_restarts; main's
// poll timeout turns that into 0.
std::optional<Clock::time_point> Simulator::next_restart_end() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& device : devices_) {
        if (device.restart_end && (!earliest || *device.restart_end < *earliest)) {
            earliest = device.restart_end;
        }
    }
    return earliest;
}

// Only clears and reports. is_silent already compares against now, so a device whose time is up
// answers again even before this runs.
std::vector<std::string> Simulator::finish_restarts(Clock::time_point now)
{
    std::vector<std::string> events;
    for (auto& device : devices_) {
        if (device.restart_end && *device.restart_end <= now) {
            device.restart_end.reset();
            events.push_back("device " + device.address_text + " is back after restart");
        }
    }
    return events;
}

Simulator::SimDevice* Simulator::find(AddressValue address)
{
    const auto it = index_.find(address);
    return it == index_.end() ? nullptr : &devices_[it->second];
}

bool Simulator::is_broadcast(AddressValue destination) const
{
    // 0: the platform did not say where the datagram was sent.
    return destination == 0xFFFFFFFFu || destination == 0 ||
           std::find(config_.broadcast_addresses.begin(), config_.broadcast_addresses.end(),
                     destination) != config_.broadcast_addresses.end();
}

// Strict comparison: at exactly restart_end the device answers again.
bool Simulator::is_silent(const SimDevice& device, Clock::time_point now)
{
    return device.restart_end && now < *device.restart_end;
}

void Simulator::answer_search(const Datagram& datagram, Clock::time_point now, HandleResult& result)
{
    // A search sent straight to one device's address reaches only that device; one sent to an
    // address no device has reaches nobody, as it would on a real network.
    SimDevice* const addressed = find(datagram.destination);
    if (!addressed && !is_broadcast(datagram.destination)) {
        result.events.push_back("ignored search sent to " + int_to_ip(datagram.destination) +
                                ": no device has that address");
        return;
    }
    for (auto& device : devices_) {
        if ((addressed && &device != addressed) || is_silent(device, now)) {
            continue;
        }
        result.replies.push_back(
            {device.info.address, datagram.sender, datagram.sender_port, device.announcement});
    }
    // result is fresh from handle, so replies.size() counts only these announcements.
    result.events.push_back("answered search from " +
                            endpoint_text(datagram.sender, datagram.sender_port) + " with " +
                            std::to_string(result.replies.size()) + " announcements");
}

// Needs the exact device address, so a get_network sent to a broadcast address is ignored with an
// event. A restarting device drops it silently.
void Simulator::answer_get_network(const Datagram& datagram, Clock::time_point now,
                                   HandleResult& result)
{
    SimDevice* const device = find(datagram.destination);
    if (!device) {
        result.events.push_back("ignored get_network sent to " + int_to_ip(datagram.destination));
        return;
    }
    if (is_silent(*device, now)) {
        return;
    }
    if (!device->info.answers_get_network) {
        result.events.push_back("ignored get_network from " +
                                endpoint_text(datagram.sender, datagram.sender_port) + " for " +
                                device->address_text + " (set not to answer it)");
        return;
    }
    // The reply is built from the current settings, so it reflects every write accepted so far.
    result.replies.push_back({device->info.address, datagram.sender, datagram.sender_port,
                              settings_reply_text(device->info.settings)});
    result.events.push_back("answered get_network from " +
                            endpoint_text(datagram.sender, datagram.sender_port) + " for " +
                            device->address_text);
}

// The first device whose address text lets parse_file_message succeed takes the datagram.
// Returning true even for refused or silenced messages keeps their content from being read as a
// search.
bool Simulator::take_file_message(const Datagram& datagram, Clock::time_point now,
                                  HandleResult& result)
{
    for (auto& device : devices_) {
        auto message = parse_file_message(datagram.bytes, device.address_text);
        if (!message) {
            continue;
        }
        if (is_silent(device, now)) {
            result.events.push_back("ignored a message for " + device.address_text +
                                    " (restarting)");
            return true;
        }
        auto& pending = device.pending;
        // A failed key check, a rejected path or a full pending list marks the whole write as
        // refused. The flag stays set until the marker ends the write, and the verdict is then
        // Error.
        if (!same_key_stream(message->key, device.info.admin_password, datagram.bytes.size()) ||
            !is_safe_device_path(message->path) || pending.files.size() >= max_messages_per_write) {
            pending.refused = true;
        }
        // Read before the message is moved into the pending list below.
        const bool is_marker = message->path == update_marker_path;
        result.events.push_back("message for " + device.address_text + ": " + message->path + " (" +
                                std::to_string(message->content.size()) + " bytes, sent to " +
                                int_to_ip(datagram.destination) + ")");
        // Past the limit, a message is dropped but still counts toward the refusal. Example: with
        // 16 pending, a 17th sets refused and is not kept.
        if (pending.files.size() < max_messages_per_write) {
            pending.files.push_back(std::move(*message));
        }
        // The marker closes the write even when it was the message dropped for the limit.
        if (is_marker) {
            finish_write(device, datagram, now, result);
        }
        return true;
    }
    return false;
}

// The pending write is reset whatever the verdict, so the next message starts a new write. The
// sender always gets "Success" or "Error". A restart starts only on success and only when
// restart_time is positive.
void Simulator::finish_write(SimDevice& device, const Datagram& datagram, Clock::time_point now,
                             HandleResult& result)
{
    std::string error = "wrong password or refused message";
    // Counted before the reset below empties the list.
    const auto file_count = device.pending.files.size();
    // Short-circuits, so a refused write is never stored. The default error text stands unless
    // accept_write replaces it.
    const bool success = !device.pending.refused && accept_write(device, error);
    device.pending = {};
    if (success) {
        result.events.push_back(
            "wrote " + std::to_string(file_count) + " files for " + device.address_text +
            (config_.files_dir ? " under " + (*config_.files_dir / device.address_text).string()
                               : std::string(" (in memory)")));
    }
    result.replies.push_back({device.info.address, datagram.sender, datagram.sender_port,
                              success ? "Success" : "Error"});
    result.events.push_back(std::string("verdict ") + (success ? "Success" : "Error") + " for " +
                            device.address_text + " to " +
                            endpoint_text(datagram.sender, datagram.sender_port) +
                            (success ? "" : " (" + error + ")"));
    if (success && config_.restart_time.count() > 0) {
        device.restart_end = now + config_.restart_time;
        result.events.push_back("device " + device.address_text + " restarting for " +
                                std::to_string(config_.restart_time.count()) + " ms");
    }
}

// Storing on disk comes first; if it fails, neither the in-memory files nor the settings change.
// Within one write, a later message for the same path overwrites an earlier one.
bool Simulator::accept_write(SimDevice& device, std::string& error)
{
    const auto& files = device.pending.files;
    if (config_.files_dir &&
        !store_device_files(*config_.files_dir, device.address_text, files, error)) {
        return false;
    }
    for (const auto& file : files) {
        device.files[file.path] = file.content;
        if (file.path == config_net_path) {
            apply_config_net(device.info.settings, file.content);
        } else if (file.path == config_eth_path) {
            apply_config_eth(device.info.settings, file.content);
        }
    }
    // Re-rendered so that later searches announce the settings just applied.
    device.announcement = announcement_text(device.info);
    return true;
}

} // namespace nimbrel::devsim
