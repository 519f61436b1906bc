// search and get, the commands that print the site: what answers, and each device's settings.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/device_output.h"
#include "cli/site_file.h"
#include "devices/device_export.h"
#include "devices/rollout_rules.h"

namespace nimbrel::cli {

namespace {

// Pointers into the registry, good only while its list is unchanged.
std::vector<const WebServer*> listed(const DeviceRegistry& servers)
{
    std::vector<const WebServer*> devices;
    devices.reserve(static_cast<std::size_t>(servers.count()));
    for (int i = 0; i < servers.count(); ++i)
        devices.push_back(&servers.at(i));
    return devices;
}

// Searches for the whole wait, or until as many devices as expected answered.
void searchSite(CliSession& session, const CommandContext& c)
{
    c.console.progress("Searching...");
    // The search ends early once reached_expected holds.
    session.search(
        c.line.waitMs, [&] { return reached_expected(c.line, session.devices()); }, false);
    c.console.progress("");
    const DeviceRegistry& servers = session.devices();
    // Devices beyond the list's room answered but are not in it; only their count is known.
    if (servers.not_listed_count() > 0)
        c.console.message("The list is full: " + std::to_string(servers.not_listed_count()) +
                          " more devices were not listed");
}

// Fewer than --expect asked for: what was found is printed all the same.
ExitStatus expectedStatus(const CommandLine& line, const DeviceRegistry& servers,
                          const Console& console)
{
    // No --expect, or enough answers: done. With --expect 5 and 3 found, "3 of the 5 devices
    // expected answered" is printed and kNoAnswerInTime returned.
    if (!line.expect || servers.count() >= *line.expect)
        return kDone;
    console.message(std::to_string(servers.count()) + " of the " + std::to_string(*line.expect) +
                    " devices expected answered");
    return kNoAnswerInTime;
}

SiteDocument document(const std::vector<SiteDevice>& devices, const Console& console)
{
    // Stamped with the console's clock.
    return {console.now(), devices};
}

std::string siteOutput(const CommandContext& c, const SiteDocument& site,
                       const std::vector<const WebServer*>& records)
{
    switch (c.line.format) {
    case Format::Json:
        // --with-secrets decides whether passwords appear in the JSON and table forms.
        return site_json(site, c.line.withSecrets);
    case Format::Csv:
        return devices_csv(records);
    case Format::Table:
        break;
    }
    // Table falls through to the settings blocks.
    return settings_blocks(site, c.line.withSecrets);
}

// The device as the document holds it; an unreadable one, and one that did not answer, with the
// reason the roll-out dialog gives.
SiteDevice readDevice(const WebServer& record, const InterfaceNames& names, bool answered)
{
    const std::string where = interface_name(names, record.interface_index);
    // Unreadable is tested first, so an older device shows that reason even though it was never
    // asked.
    if (!is_rollout_readable(record))
        return site_device(record, where, false, "Older firmware: cannot be read");
    if (!answered)
        return site_device(record, where, false,
                           rollout_result_text({RolloutOutcome::NoSettingsReply, {}}));
    return site_device(record, where, true, {});
}

ExitStatus getOne(CliSession& session, const CommandContext& c)
{
    // A single device is read at the first address given; no site search is made.
    const WebServer& record = read_device(session, c, c.line.addresses.front());
    const SiteDocument site = document(
        {site_device(record, interface_name(interface_names(), record.interface_index), true, {})},
        c.console);
    emit_result(c, siteOutput(c, site, {&record}), c.line.withSecrets);
    return kDone;
}

ExitStatus getAll(CliSession& session, const CommandContext& c)
{
    searchSite(session, c);
    const DeviceRegistry& servers = session.devices();
    const std::vector<const WebServer*> listedNow = listed(servers);
    std::vector<std::string> readable;
    // Only devices that can be read are asked for their settings.
    for (const WebServer* device : listedNow)
        if (is_rollout_readable(*device))
            readable.push_back(device->ip);
    c.console.progress("Reading the settings of " + std::to_string(readable.size()) +
                       " devices...");
    // The addresses whose settings came back.
    const std::set<std::string> answered = session.readSettings(readable);
    c.console.progress("");
    const InterfaceNames names = interface_names();
    std::vector<SiteDevice> devices;
    // Every listed device goes into the document, those that could not be read or did not answer
    // with their reason.
    for (const WebServer* device : listedNow)
        devices.push_back(readDevice(*device, names, answered.contains(device->ip)));
    // The document is printed before the status is chosen, so what was found is shown even when
    // the command fails.
    emit_result(c, siteOutput(c, document(devices, c.console), listedNow), c.line.withSecrets);
    if (servers.count() == 0) {
        say_nothing_answered(session, c);
        return kNothingAnswered;
    }
    // Devices that did not answer the settings request outrank a shortfall against --expect.
    if (answered.size() < readable.size()) {
        c.console.message(std::to_string(readable.size() - answered.size()) + " of the " +
                          std::to_string(readable.size()) +
                          " devices did not answer the settings request");
        return kNoAnswerInTime;
    }
    return expectedStatus(c.line, servers, c.console);
}

} // namespace

ExitStatus run_search(const CommandContext& c)
{
    CliSession session(c.options, c.line.networks);
    searchSite(session, c);
    const DeviceRegistry& servers = session.devices();
    const std::vector<const WebServer*> devices = listed(servers);
    const InterfaceNames names = interface_names();
    // An empty table prints nothing; the message from say_nothing_answered follows.
    if (c.line.format == Format::Table) {
        if (!devices.empty())
            emit_result(c, search_table(devices, names), false);
    } else {
        std::vector<SiteDevice> site;
        // Nothing was asked of them: the devices that can be read count as answered.
        for (const WebServer* device : devices)
            site.push_back(readDevice(*device, names, true));
        emit_result(c, siteOutput(c, document(site, c.console), devices), c.line.withSecrets);
    }
    if (devices.empty()) {
        say_nothing_answered(session, c);
        return kNothingAnswered;
    }
    return expectedStatus(c.line, servers, c.console);
}

ExitStatus run_get(const CommandContext& c)
{
    CliSession session(c.options, c.line.networks);
    // --all reads every device found; otherwise one device at the address given.
    return c.line.all ? getAll(session, c) : getOne(session, c);
}

} // namespace nimbrel::cli
