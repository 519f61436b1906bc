/*
 * Turns outgoing text into the protocol's 7-bit form and sorts received text by searching it for
 * the protocol's words, checking announcement before settings reply and error before success.
 */
#include "net/protocol.h"

#include "util/text.h"

namespace nimbrel {

std::string to_wire(const std::string& text)
{
    std::string bytes = text;
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return bytes;
}

DatagramKind classify_datagram(const std::string& text)
{
    if (contains(text, kAnnouncementWord))
        return DatagramKind::Announcement;
    if (contains(text, kSettingsReplyWord))
        return DatagramKind::SettingsReply;
    return DatagramKind::Other;
}

std::optional<Verdict> parse_verdict(const std::string& text)
{
    if (contains(text, kErrorVerdict))
        return Verdict::Error;
    if (contains(text, kSuccessVerdict))
        return Verdict::Success;
    return std::nullopt;
}

} // namespace nimbrel
