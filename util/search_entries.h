#pragma once
// What a user types to search a network the broadcast does not reach: addresses ("10.20.0.15"),
// ranges ("10.20.0.10-60", "10.20.0.10-10.20.0.60") and networks ("10.20.0.0/24"), turned into
// the addresses a search sends to, or into a message that names the entry at fault.

#include "util/address.h"

#include <string>
#include <vector>

namespace nimbrel {

// An entry names at most this many addresses, all entries together at most kMaxSearchAddresses:
// a /20 is 4,096 addresses, and four of them are what a search can pace out in a few seconds.
inline constexpr int kMaxAddressesPerEntry = 4096;
inline constexpr int kMaxSearchAddresses = 16384;

struct SearchEntry {
    std::string text; // as typed, without surrounding blanks
    AddressValue first = 0;
    AddressValue last = 0; // inclusive
    // A network's own network and broadcast addresses are not searched.
    bool network = false;
};

// The addresses the entry sends to, in ascending order.
std::vector<AddressValue> search_addresses(const SearchEntry& entry);

struct ParsedSearchEntries {
    std::vector<SearchEntry> entries;
    std::string fault; // empty when every entry is sound
};

// One entry, or its fault: text that is not an address, a range or a network; a range that ends
// before it starts; more than kMaxAddressesPerEntry addresses; or addresses no device can answer
// from (unspecified, loopback, multicast, reserved, broadcast).
ParsedSearchEntries parse_search_entry(const std::string& text);

// Entries separated by commas, blanks or line breaks: all of them, or the first fault (also when
// they name more than kMaxSearchAddresses addresses together, or none at all).
ParsedSearchEntries parse_search_entries(const std::string& text);

// Every address the entries send to, each once, in the order the entries name them.
std::vector<AddressValue> search_addresses(const std::vector<SearchEntry>& entries);

} // namespace nimbrel
