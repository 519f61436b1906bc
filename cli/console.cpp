#include "cli/console.h"

namespace nimbrel::cli {

namespace {

void write(QIODevice* device, const std::string& text)
{
    if (device == nullptr)
        return;
    device->write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

void Console::print(const std::string& text) const
{
    write(out, text);
}

void Console::message(const std::string& text) const
{
    write(err, "nimbrel-cli: " + text + "\n");
}

void Console::progress(const std::string& text) const
{
    if (!errIsTerminal)
        return;
    // Back to the line's start and clear it, so a shorter line leaves nothing of a longer one.
    write(err, "\r\x1b[K" + text);
}

} // namespace nimbrel::cli
