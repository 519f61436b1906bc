#include "devices/device_registry.h"

#include <algorithm>

namespace nimbrel {

WebServer* DeviceRegistry::find(const std::string& ip)
{
    const auto found = by_ip_.find(ip);
    return found == by_ip_.end() ? nullptr : found->second.get();
}

const WebServer* DeviceRegistry::find(const std::string& ip) const
{
    const auto found = by_ip_.find(ip);
    return found == by_ip_.end() ? nullptr : found->second.get();
}

int DeviceRegistry::position_of(const std::string& ip) const
{
    const WebServer* record = find(ip);
    return record == nullptr ? -1 : position_of(*record);
}

int DeviceRegistry::position_of(const WebServer& record) const
{
    // Positions shift with every insertion, so they are not kept; the cheap integer test only
    // skips the pointer compare of records that cannot match.
    for (std::size_t i = 0; i < addresses_.size(); ++i)
        if (addresses_[i] == record.address && records_[i] == &record)
            return static_cast<int>(i);
    return -1;
}

bool DeviceRegistry::add_announcement(const std::string& sender, const std::string& text,
                                      int interface_index)
{
    int position = -1;
    return hear_announcement(sender, text, interface_index, position) == Heard::Added;
}

DeviceRegistry::Heard DeviceRegistry::hear_announcement(const std::string& sender,
                                                        const std::string& text,
                                                        int interface_index, int& position)
{
    position = -1;
    if (WebServer* record = find(sender)) {
        // Devices repeat themselves on every search: this path only compares, it builds nothing.
        // A record from a short announcement has no identifier to tell another device by.
        std::string_view identifier;
        if (record->identifier.empty() || !announced_identifier(text, identifier) ||
            identifier == record->identifier || !record->other_identifier.empty())
            return Heard::Known;
        record->other_identifier = identifier;
        position = position_of(sender);
        return Heard::Conflict;
    }

    const AddressValue address = ip_to_int(sender);
    if (count() >= capacity_)
        return note_not_listed(address);
    not_listed_.erase(address);

    auto record = std::make_unique<WebServer>();
    record->ip = sender;
    record->address = address;
    record->interface_index = interface_index;
    parse_announcement(*record, text);

    reserve_for_a_flood();
    const int place = insertion_place(address);
    const auto offset = static_cast<std::ptrdiff_t>(place);
    addresses_.insert(addresses_.begin() + offset, address);
    records_.insert(records_.begin() + offset, record.get());
    by_ip_.emplace(sender, std::move(record));
    position = place;
    return Heard::Added;
}

void DeviceRegistry::reserve_for_a_flood()
{
    // Far beyond any real site the containers are sized for the bound at once: growing a table
    // of tens of thousands of entries in one insertion would stall the window for milliseconds.
    if (count() == kFloodLikely)
        by_ip_.reserve(static_cast<std::size_t>(capacity_));
    if (count() >= kFloodLikely && records_.capacity() < static_cast<std::size_t>(capacity_)) {
        records_.reserve(static_cast<std::size_t>(capacity_));
        addresses_.reserve(static_cast<std::size_t>(capacity_));
    }
}

DeviceRegistry::Heard DeviceRegistry::note_not_listed(AddressValue address)
{
    if (not_listed_.empty())
        not_listed_.reserve(kNotListedMemory);
    if (not_listed_.size() < kNotListedMemory)
        not_listed_.insert(address);
    return Heard::NotListed;
}

int DeviceRegistry::insertion_place(AddressValue address)
{
    // Before the first record the new address sorts below by the wrapped difference.
    const auto sorts_below = [address](AddressValue listed) {
        return ip_distance(address, listed) < 0;
    };
    constexpr AddressValue kHalfCircle = 0x80000000u;
    if (on_short_arc_ && !addresses_.empty()) {
        // The arc from the first record to the last, and where the new address falls on it.
        const AddressValue length = addresses_.back() - addresses_.front();
        const AddressValue ahead = address - addresses_.front();
        const bool inside = ahead <= length;
        const bool extends_after = !inside && ahead < kHalfCircle;
        const bool extends_before = !inside && length + (0u - ahead) < kHalfCircle;
        on_short_arc_ = inside || extends_after || extends_before;
    }
    if (on_short_arc_) {
        // The records are ordered along the arc: those the new address sorts below come last.
        const auto found =
            std::partition_point(addresses_.begin(), addresses_.end(),
                                 [&](AddressValue listed) { return !sorts_below(listed); });
        return static_cast<int>(found - addresses_.begin());
    }
    // Across far-apart networks the relation is not a total order: the first record the new
    // address sorts below, scanned for.
    const auto found = std::find_if(addresses_.begin(), addresses_.end(), sorts_below);
    return static_cast<int>(found - addresses_.begin());
}

int DeviceRegistry::remove(const std::string& ip)
{
    const auto found = by_ip_.find(ip);
    if (found == by_ip_.end())
        return -1;
    const int position = position_of(*found->second);
    records_.erase(records_.begin() + position);
    addresses_.erase(addresses_.begin() + position);
    // By its place, not by the text: that may be the record's own address, which goes with it.
    by_ip_.erase(found);
    return position;
}

void DeviceRegistry::clear()
{
    on_short_arc_ = true;
    by_ip_.clear();
    records_.clear();
    addresses_.clear();
    not_listed_.clear();
}

} // namespace nimbrel
