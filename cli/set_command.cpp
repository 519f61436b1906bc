// set: one device's settings changed as the window's settings panel and "Send" change them.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/device_output.h"
#include "cli/passwords.h"
#include "cli/set_rules.h"
#include "devices/rollout_rules.h"

namespace nimbrel::cli {

namespace {

constexpr const char* kSaved = "Parameters saved successfully. Wait until device restarts.";

std::string output(const CommandContext& c, const DeviceResult& result, const SettingTexts& written)
{
    const std::vector<DeviceResult> results = {result};
    switch (c.line.format) {
    case Format::Json:
        return results_json(results, summary_of(results), c.console.now(),
                            settings_json(written, c.line.withSecrets));
    case Format::Csv:
        return results_csv(results);
    case Format::Table:
        break;
    }
    return "\n" + result.text + "\n";
}

} // namespace

ExitStatus run_set(const CommandContext& c)
{
    const std::string address = c.line.addresses.front();
    // Every password is at hand before anything goes out.
    const std::optional<std::string> wifiPassword =
        c.line.wifiPasswordFile.isEmpty()
            ? std::nullopt
            : std::optional(
                  password_from_file(c.line.wifiPasswordFile, c.console, "Wi-Fi password"));
    const std::string adminPassword = admin_password(c.line.adminPasswordFile, c.console);

    CliSession session(c.options, c.line.networks);
    const WebServer replied = read_device(session, c, address);
    const WebServer changed = apply_changes(replied, c.line.changes, wifiPassword);
    const WriteSettings shown = shown_write_settings(changed);
    for (const std::string& note : overridden_changes(c.line.changes, changed, shown))
        c.console.message("note: " + note);
    const SettingTexts written = setting_texts(shown);
    // What the window would show, before its checks say what is wrong with it.
    if (c.line.format == Format::Table)
        c.console.print(settings_lines(written, c.line.withSecrets));
    if (const auto fault = send_fault(changed, adminPassword))
        throw CliFailure(kUsage, *fault);

    const auto verdict = session.write(changed, shown, adminPassword, [&](int sent, int total) {
        c.console.progress(write_progress(address, sent, total));
    });
    c.console.progress("");
    // "Send"'s own words for a success; a refusal or silence as the roll-out says them.
    DeviceResult result = result_of(replied, {RolloutOutcome::NoVerdict, {}});
    if (verdict == Verdict::Success)
        result = {replied.ip, replied.model, replied.identifier, kSaved, Tally::Saved};
    else if (verdict == Verdict::Error)
        result = result_of(replied, {RolloutOutcome::WrongPassword, {}});
    emit_result(c, output(c, result, written), c.line.withSecrets);
    if (!verdict)
        return kNoAnswerInTime;
    return *verdict == Verdict::Success ? kDone : kIncorrectPassword;
}

} // namespace nimbrel::cli
