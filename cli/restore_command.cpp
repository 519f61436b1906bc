// restore: devices put back as a site file saved them.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/device_output.h"
#include "cli/passwords.h"
#include "cli/set_rules.h"
#include "cli/site_file.h"
#include "devices/rollout_rules.h"

#include <QFile>

#include <algorithm>

namespace nimbrel::cli {

namespace {

// Index in kWebServerFields of the first settings field. composed copies
// saved.read_settings.size() fields from here on; the fields before it come from the device listed
// now.
constexpr std::size_t kFirstSettingsField = 6;

SiteDocument readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CliFailure(
            kUsage,
            QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
    // One byte past the limit, so that the reader can tell a file too large.
    const QByteArray bytes = file.read(kMaxSiteFileBytes + 1);
    // A failed read leaves document empty and its reason in error, which becomes the usage
    // message.
    SiteRead read = read_site_document(bytes, path.toStdString());
    if (!read.document)
        throw CliFailure(kUsage, read.error);
    return std::move(*read.document);
}

std::string where(const QString& path, std::size_t index, const SiteDevice& device)
{
    return path.toStdString() + ": device " + std::to_string(index + 1) + " (" + device.record.ip +
           ")";
}

// The file's devices to restore, in the file's order: all of them, or those named.
std::vector<std::size_t> chosen(const SiteDocument& site, const CommandContext& c)
{
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < site.devices.size(); ++i) {
        const std::string& ip = site.devices[i].record.ip;
        // With no addresses named, every device is picked. A named address matches by find, so
        // naming it twice picks it once, while two file entries with that address are both picked.
        if (c.line.addresses.empty() || std::find(c.line.addresses.begin(), c.line.addresses.end(),
                                                  ip) != c.line.addresses.end())
            picked.push_back(i);
    }
    // Named addresses are checked in the order given; the first that matches no device in the file
    // ends the command before any password is asked for.
    for (const std::string& address : c.line.addresses)
        if (std::none_of(picked.begin(), picked.end(),
                         [&](std::size_t i) { return site.devices[i].record.ip == address; }))
            throw CliFailure(kUsage, c.line.file.toStdString() + ": no device at " + address);
    return picked;
}

// Everything that can be checked before a datagram goes out: the passwords are in the file, and
// each device's saved settings pass the checks of "Send" as its saved model shows them.
void checkBeforeSending(const SiteDocument& site, const std::vector<std::size_t>& picked,
                        const CommandContext& c, const std::string& adminPassword)
{
    for (std::size_t i : picked) {
        const SiteDevice& device = site.devices[i];
        const bool named = !c.line.addresses.empty();
        // A device without saved settings is passed over when restoring everything, but naming it
        // is a usage failure.
        if (!device.has_settings) {
            if (named)
                throw CliFailure(kUsage, where(c.line.file, i, device) +
                                             ": no settings were saved for it (" + device.note +
                                             ")");
            continue;
        }
        // A device with settings but no saved password cannot be written, so the whole command
        // stops here rather than part-way through.
        if (!device.has_password)
            throw CliFailure(kUsage, where(c.line.file, i, device) +
                                         ": \"settings.w_pass\" is missing: restore needs a file "
                                         "saved with --with-secrets");
        // Whether another device shares its address now is the list's to say, not the file's.
        WebServer saved = device.record;
        // With other_identifier cleared, send_fault's shared-address check cannot fail on what the
        // file recorded.
        saved.other_identifier.clear();
        if (const auto fault = send_fault(saved, adminPassword))
            throw CliFailure(kUsage, where(c.line.file, i, device) + ": " + *fault);
    }
}

// The device listed now at the saved address, with the saved settings.
WebServer composed(const WebServer& listedNow, const WebServer& saved)
{
    WebServer record = listedNow;
    // Example: with three entries in read_settings, fields 6, 7 and 8 come from the saved record
    // and every other field from the device listed now.
    for (std::size_t k = 0; k < saved.read_settings.size(); ++k)
        record.*kWebServerFields[kFirstSettingsField + k] =
            saved.*kWebServerFields[kFirstSettingsField + k];
    return record;
}

DeviceResult restoreDevice(CliSession& session, const SiteDevice& device, const CommandContext& c,
                           const std::string& adminPassword)
{
    const WebServer& saved = device.record;
    if (!device.has_settings)
        return {saved.ip, saved.model, saved.identifier, "No settings saved: not written",
                Tally::Skipped};
    // The device is looked up by the address saved in the file.
    const WebServer* now = session.devices().find(saved.ip);
    if (now == nullptr)
        return {saved.ip, saved.model, saved.identifier, "No answer to the search: not written",
                Tally::NoAnswer};
    if (!now->other_identifier.empty())
        return result_of(saved, {RolloutOutcome::SharedAddress, {}});
    // A different identifier at the saved address is skipped unless --replacement, which writes
    // the saved settings over whatever answers there.
    if (now->identifier != saved.identifier && !c.line.replacement)
        return {saved.ip, now->model, now->identifier,
                "Another device (identifier " + now->identifier +
                    ") answers from this address: not written (--replacement writes it)",
                Tally::Skipped};
    const WebServer record = composed(*now, saved);
    // Checked again on the composed record, since its fields outside the settings now come from
    // the device that answered.
    if (const auto fault = send_fault(record, adminPassword))
        return result_of(record, {RolloutOutcome::CheckFailed, *fault});
    std::optional<Verdict> verdict;
    try {
        verdict = session.write(record, shown_write_settings(record), adminPassword,
                                [&](int sent, int total) {
                                    c.console.progress(write_progress(record.ip, sent, total));
                                });
    } catch (const NetworkError& error) {
        // A network error while writing becomes this device's result, so the remaining devices are
        // still tried.
        return result_of(record, {RolloutOutcome::SendFailed, error.what()});
    }
    if (!verdict)
        return result_of(record, {RolloutOutcome::NoVerdict, {}});
    // A verdict other than Success is reported as a wrong password; no verdict at all is
    // NoVerdict.
    return result_of(
        record,
        {*verdict == Verdict::Success ? RolloutOutcome::Saved : RolloutOutcome::WrongPassword, {}});
}

} // namespace

ExitStatus run_restore(const CommandContext& c)
{
    // The file, the choice of devices, the password and every check come before the session
    // exists, so a fault in any of them sends nothing.
    const SiteDocument site = readFile(c.line.file);
    const std::vector<std::size_t> picked = chosen(site, c);
    const std::string adminPassword = admin_password(c.line.adminPasswordFile, c.console);
    checkBeforeSending(site, picked, c, adminPassword);

    CliSession session(c.options, c.line.networks);
    c.console.progress("Searching...");
    session.search(
        c.line.waitMs,
        [&] {
            // The search ends early once every picked address is listed.
            return std::all_of(picked.begin(), picked.end(), [&](std::size_t i) {
                return session.devices().find(site.devices[i].record.ip) != nullptr;
            });
        },
        true);
    c.console.progress("");
    // When nothing answered, no device is tried and no results are printed.
    if (session.devices().count() == 0) {
        say_nothing_answered(session, c);
        return kNothingAnswered;
    }

    std::vector<DeviceResult> results;
    for (std::size_t i : picked)
        results.push_back(restoreDevice(session, site.devices[i], c, adminPassword));
    c.console.progress("");
    print_results(c, results, summary_of(results));
    // Skipped and unanswered devices are not Saved, so any of them makes the status kSomeFailed
    // even when every write that was made succeeded.
    const bool allSaved = std::all_of(results.begin(), results.end(), [](const DeviceResult& r) {
        return r.tally == Tally::Saved;
    });
    return allSaved ? kDone : kSomeFailed;
}

} // namespace nimbrel::cli
