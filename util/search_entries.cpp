/*
 * Parses what a user types into a search, as addresses, ranges and networks, and expands the
 * result into the addresses to ask. parse_search_entries splits the text at commas and white space
 * and hands each word to parse_search_entry. It stops at the first fault, then checks the total
 * count. parse_search_entry picks the form by '/' first and '-' second, limits how many addresses
 * one entry may name, and rejects any entry touching a kUnsearchable block. search_addresses lists
 * the addresses, leaving out network and broadcast for networks; its vector overload drops
 * duplicates and keeps first-seen order.
 */
#include "util/search_entries.h"

#include "util/address_checks.h"

#include <array>
#include <cstdint>
#include <set>

namespace nimbrel {

namespace {

// An inclusive span of address values, with a label that goes into the fault message.
struct Block {
    AddressValue first;
    AddressValue last;
    const char* what;
};

// Address blocks no device answers a search from.
constexpr std::array<Block, 5> kUnsearchable = {{
    {0x00000000u, 0x00FFFFFFu, "unspecified"},
    {0x7F000000u, 0x7FFFFFFFu, "loopback"},
    {0xE0000000u, 0xEFFFFFFFu, "multicast"},
    {0xF0000000u, 0xFFFFFFFEu, "reserved"},
    {0xFFFFFFFFu, 0xFFFFFFFFu, "broadcast"},
}};

std::string trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A decimal number of at most `digits` digits, without sign or leading zeros; -1 otherwise.
int small_number(const std::string& text, std::size_t digits)
{
    // Leading zeros are refused, so "010" is not read as 10; with digits 3, "255" gives 255 and
    // "1000" gives -1.
    if (text.empty() || text.size() > digits || (text.size() > 1 && text[0] == '0'))
        return -1;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

ParsedSearchEntries fault(const std::string& message)
{
    return {{}, message};
}

ParsedSearchEntries not_an_entry(const std::string& text)
{
    return fault(quoted(text) +
                 " is not an address (10.20.0.15), a range (10.20.0.10-60) or a network "
                 "(10.20.0.0/24)");
}

// The first and last address of "a.b.c.d-e" or "a.b.c.d-a.b.c.e"; false when malformed.
bool read_range(const std::string& text, std::size_t dash, AddressValue& first, AddressValue& last)
{
    const std::string from = text.substr(0, dash);
    const std::string to = text.substr(dash + 1);
    if (!is_dotted_quad(from))
        return false;
    first = ip_to_int(from);
    if (is_dotted_quad(to)) {
        last = ip_to_int(to);
        return true;
    }
    const int lastOctet = small_number(to, 3);
    if (lastOctet < 0 || lastOctet > 255)
        return false;
    last = (first & 0xFFFFFF00u) | static_cast<AddressValue>(lastOctet);
    return true;
}

// The network "a.b.c.d/n" (host bits ignored); false when malformed.
bool read_network(const std::string& text, std::size_t slash, SearchEntry& entry,
                  std::uint64_t& named)
{
    const std::string address = text.substr(0, slash);
    const int prefix = small_number(text.substr(slash + 1), 2);
    if (!is_dotted_quad(address) || prefix < 0 || prefix > 32)
        return false;
    // Counted in 64 bits because a /0 names 2^32 addresses, one more than AddressValue can hold; a
    // /24 gives 256.
    named = std::uint64_t{1} << (32 - prefix);
    const AddressValue mask = prefix_mask(prefix);
    entry.first = ip_to_int(address) & mask;
    entry.last = entry.first | ~mask;
    // A /31 or /32 has no network and broadcast address of its own to leave out.
    entry.network = prefix <= 30;
    return true;
}

} // namespace

std::vector<AddressValue> search_addresses(const SearchEntry& entry)
{
    std::vector<AddressValue> addresses;
    AddressValue first = entry.first;
    AddressValue last = entry.last;
    if (entry.network) {
        // The count from read_network is not reduced for this, so a /24 is checked as 256
        // addresses although 254 are listed.
        ++first;
        --last;
    }
    // The counter is 64-bit so the loop ends when last is 0xFFFFFFFF; an AddressValue counter
    // would wrap to 0 and never pass it.
    for (std::uint64_t a = first; a <= last; ++a)
        addresses.push_back(static_cast<AddressValue>(a));
    return addresses;
}

ParsedSearchEntries parse_search_entry(const std::string& typed)
{
    const std::string text = trimmed(typed);
    if (text.empty())
        return fault("Type an address, a range or a network");
    SearchEntry entry{text, 0, 0, false};
    std::uint64_t named = 0;
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        if (!read_network(text, slash, entry, named))
            return not_an_entry(text);
    } else if (const auto dash = text.find('-'); dash != std::string::npos) {
        if (!read_range(text, dash, entry.first, entry.last))
            return not_an_entry(text);
        if (entry.last < entry.first)
            return fault(quoted(text) + ": the range ends before it starts");
        named = std::uint64_t{entry.last} - entry.first + 1;
    } else {
        if (!is_dotted_quad(text))
            return not_an_entry(text);
        entry.first = entry.last = ip_to_int(text);
        named = 1;
    }
    if (named > kMaxAddressesPerEntry)
        return fault(quoted(text) + " names " + std::to_string(named) + " addresses: at most " +
                     std::to_string(kMaxAddressesPerEntry) + " an entry (a /20)");
    for (const Block& block : kUnsearchable)
        if (entry.first <= block.last && block.first <= entry.last)
            return fault(quoted(text) + " holds " + block.what +
                         " addresses, which no device answers from");
    return {{entry}, {}};
}

ParsedSearchEntries parse_search_entries(const std::string& text)
{
    ParsedSearchEntries all;
    std::uint64_t named = 0;
    std::string word;
    // Returns false after moving the fault into all, which the loop and the final call then return
    // as it stands; an empty word from two separators in a row is skipped.
    const auto take = [&] {
        if (word.empty())
            return true;
        ParsedSearchEntries one = parse_search_entry(word);
        word.clear();
        if (!one.fault.empty()) {
            all = std::move(one);
            return false;
        }
        // Sums the addresses each entry names before network and broadcast are dropped, so
        // overlapping entries count twice toward kMaxSearchAddresses, even though the vector
        // overload of search_addresses lists them once.
        named += std::uint64_t{one.entries[0].last} - one.entries[0].first + 1;
        all.entries.push_back(one.entries[0]);
        return true;
    };
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!take())
                return all;
        } else {
            word += c;
        }
    }
    if (!take())
        return all;
    if (all.entries.empty())
        return fault("Type an address, a range or a network");
    if (named > kMaxSearchAddresses)
        return fault("The entries name " + std::to_string(named) + " addresses: at most " +
                     std::to_string(kMaxSearchAddresses) + " in all");
    return all;
}

std::vector<AddressValue> search_addresses(const std::vector<SearchEntry>& entries)
{
    std::vector<AddressValue> addresses;
    std::set<AddressValue> seen;
    for (const SearchEntry& entry : entries)
        for (const AddressValue address : search_addresses(entry))
            if (seen.insert(address).second)
                addresses.push_back(address);
    return addresses;
}

} // namespace nimbrel
