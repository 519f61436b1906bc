#pragma once
// The devices heard from since start-up, at most one per sender address, in the order of the
// wrapped address difference (plain ascending order within one network). Any host on the network
// can send announcements from forged addresses, so the registry holds a bounded number of records
// and finds one by its address without a scan.

#include "devices/web_server.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nimbrel {

class DeviceRegistry {
public:
    // Far above any real site, and bounded, so a flood of forged announcements cannot take the
    // memory or the window's time.
    static constexpr int kDefaultCapacity = 65536;

    explicit DeviceRegistry(int capacity = kDefaultCapacity) : capacity_(capacity) {}

    int count() const { return static_cast<int>(records_.size()); }
    int capacity() const { return capacity_; }
    // A record's position is its place in the order, from 0; a view of the list calls its own
    // places rows.
    bool contains_position(int position) const { return position >= 0 && position < count(); }
    const WebServer& at(int position) const
    {
        return *records_[static_cast<std::size_t>(position)];
    }
    WebServer& at(int position) { return *records_[static_cast<std::size_t>(position)]; }

    // The record whose ip equals the text exactly, or nullptr.
    WebServer* find(const std::string& ip);
    const WebServer* find(const std::string& ip) const;
    // The position of the record whose ip equals the text exactly, or -1.
    int position_of(const std::string& ip) const;

    enum class Heard {
        Added,     // a new record
        Known,     // the address is listed and nothing about it changed
        Conflict,  // the address is listed, and this is the first time another identifier
                   // answered from it: the record's other_identifier now names it
        NotListed, // a new address, but the registry is full: only counted
    };

    // As add_announcement, and also notes when a second device answers from a listed address.
    // The record itself stays as the first announcement made it. Sets position to the record's
    // when it was added or marked; a repeat, the hot path, leaves -1 and looks nothing up.
    Heard hear_announcement(const std::string& sender, const std::string& text, int interface_index,
                            int& position);

    // Lists the sender of an announcement unless its address is already listed: the first
    // announcement from an address wins. A device whose announcement doesn't parse is still
    // listed, with its address only. Returns whether a record was added.
    bool add_announcement(const std::string& sender, const std::string& text,
                          int interface_index = 0);

    // Removes the record whose ip equals the text, keeping the others' order. Returns its
    // position, or -1 when none was listed.
    int remove(const std::string& ip);
    // Forgets every record, and the count of those not listed.
    void clear();

    // Distinct addresses that announced themselves while the registry was full.
    int not_listed_count() const { return static_cast<int>(not_listed_.size()); }

private:
    void reserve_for_a_flood();
    Heard note_not_listed(AddressValue address);
    int insertion_place(AddressValue address);
    int position_of(const WebServer& record) const;

    int capacity_;
    static constexpr int kFloodLikely = 4096;
    // The records, in order. They are owned by by_ip_ and stay where they are in memory as
    // others come and go, so inserting among thousands moves plain pointers in one block copy;
    // the addresses sit apart so scans stay in cache.
    std::vector<WebServer*> records_;
    std::vector<AddressValue> addresses_;
    // While every address lies on an arc of the address circle shorter than half of it, the
    // wrapped difference orders them all consistently and the records stand in that order, so
    // the place of a new one is found by halving. A site's network always does; addresses from
    // far apart (or forged across the whole range) end it until the list is cleared.
    bool on_short_arc_ = true;
    std::unordered_map<std::string, std::unique_ptr<WebServer>> by_ip_;
    // Bounded too: past this many a flood is only said to be larger.
    static constexpr std::size_t kNotListedMemory = 1u << 18;
    std::unordered_set<AddressValue> not_listed_;
};

} // namespace nimbrel
