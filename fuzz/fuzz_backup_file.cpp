// The reader of nimbrel-cli's site files, which restore takes from anywhere (edited by hand, cut
// short, written by another version): any bytes. It either refuses them with a message or gives a
// whole document: every device at a device's address, no address twice, a password only with
// settings. What it accepts, written out again with the passwords, reads back as the same
// document.

#include "cli/site_file.h"
#include "fuzz_support.h"
#include "util/address_checks.h"

#include <set>

namespace {

using namespace nimbrel;
using namespace nimbrel::cli;

void check_same(const SiteDevice& a, const SiteDevice& b)
{
    for (std::size_t k = 0; k < 6; ++k)
        FUZZ_CHECK(a.record.*kWebServerFields[k] == b.record.*kWebServerFields[k]);
    FUZZ_CHECK(a.record.other_identifier == b.record.other_identifier);
    FUZZ_CHECK(a.interface_name == b.interface_name);
    FUZZ_CHECK(a.has_settings == b.has_settings);
    FUZZ_CHECK(a.has_password == b.has_password);
    if (!a.has_settings) {
        FUZZ_CHECK(a.note == b.note);
        return;
    }
    for (std::size_t k = 6; k < kWebServerFields.size(); ++k)
        if (k != 6 + kPasswordSetting || a.has_password)
            FUZZ_CHECK(a.record.*kWebServerFields[k] == b.record.*kWebServerFields[k]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SiteRead read = read_site_document(bytes, "site.json");
    FUZZ_CHECK(read.document.has_value() == read.error.empty());
    if (!read.document) {
        FUZZ_CHECK(read.error.starts_with("site.json: "));
        return 0;
    }
    const SiteDocument& document = *read.document;
    FUZZ_CHECK(document.time.isValid());
    std::set<std::string> addresses;
    for (const SiteDevice& device : document.devices) {
        FUZZ_CHECK(is_valid_host_address(device.record.ip));
        FUZZ_CHECK(addresses.insert(device.record.ip).second);
        FUZZ_CHECK(!device.has_password || device.has_settings);
    }

    const std::string written = site_json(document, true);
    const SiteRead again = read_site_document(QByteArray::fromStdString(written), "again.json");
    FUZZ_CHECK(again.document.has_value());
    FUZZ_CHECK(again.document->time.toSecsSinceEpoch() == document.time.toSecsSinceEpoch());
    FUZZ_CHECK(again.document->devices.size() == document.devices.size());
    for (std::size_t i = 0; i < document.devices.size(); ++i)
        check_same(document.devices[i], again.document->devices[i]);
    return 0;
}
