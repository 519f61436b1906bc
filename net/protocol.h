#pragma once
// The words and numbers of the device protocol, and how a text becomes a datagram.

#include <cstdint>
#include <optional>
#include <string>

namespace nimbrel {

inline constexpr std::uint16_t DiscoveryPort = 12340;
inline constexpr std::size_t kMaxDatagramSize = 8192;

inline constexpr const char* kSearchWord = "find_QUORIX";
inline constexpr const char* kSettingsRequest = "get_network";
inline constexpr const char* kAnnouncementWord = "im_QUORIX";
inline constexpr const char* kSettingsReplyWord = "network_response";
inline constexpr const char* kErrorVerdict = "Error";
inline constexpr const char* kSuccessVerdict = "Success";

// The protocol is 7-bit: every byte from 0x80 up goes out as '?'.
std::string to_wire(const std::string& text);

enum class DatagramKind { Announcement, SettingsReply, Other };

// Sorts a received text by its words alone: "im_QUORIX" makes an announcement, whatever else it
// holds, then "network_response" a settings reply; the words are found anywhere in the text,
// case-sensitively. Anything else may be a verdict, for whoever awaits one from its sender.
DatagramKind classify_datagram(const std::string& text);

enum class Verdict { Error, Success };

// The verdict a text carries, if any: "Error" wins over "Success" in one text. Only asked of a
// text from a device a verdict is awaited from, so noise is never searched for the words.
std::optional<Verdict> parse_verdict(const std::string& text);

} // namespace nimbrel
