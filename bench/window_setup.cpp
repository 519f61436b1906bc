/*
 * Brings the program's window to a benchmark's starting point. It runs one device search and waits
 * in the event loop until the list holds exactly the expected count. It can also open the
 * multi-device Wi-Fi roll-out dialog and fill its fields by their object names.
 */
#include "window_setup.h"

#include "window_watch.h"

#include "app/message_dialog.h"
#include "app/rollout_dialog.h"
#include "window_widgets.h"

#include <QLineEdit>
#include <QSpinBox>

#include <stdexcept>
#include <string>

namespace nimbrel::bench {

using testing::child;

void listDevices(testing::ProgramWindow& window, int devices)
{
    window.form.button_refreshClick();
    // The wait ends only when the count equals devices. After 10 s the throw reports the count
    // reached.
    if (!runUntil([&] { return window.servers.count() == devices; }, 10000))
        throw std::runtime_error("only " + std::to_string(window.servers.count()) + " of " +
                                 std::to_string(devices) + " devices answered the search");
}

WifiRolloutDialog* openFilledRolloutDialog(TForm1& form, int devicesAtATime)
{
    // The hook goes in before the menu action, so any question asked while the dialog opens is
    // answered OK instead of blocking the benchmark.
    setMessageDialogHook(
        [](const QString&, DialogKind, DialogButtons) { return DialogAnswer::Ok; });
    form.configureWifiOnSeveral();
    // Looked up by object name among the form's descendants; the dialog belongs to the form's
    // object tree.
    auto* dialog = form.findChild<WifiRolloutDialog*>(QStringLiteral("RolloutDialog"));
    if (dialog == nullptr)
        throw std::runtime_error("the roll-out dialog did not open");
    child<QLineEdit>(*dialog, "e_rollout_ssid")->setText(QStringLiteral("Customer-Net"));
    child<QLineEdit>(*dialog, "e_rollout_pass")->setText(QStringLiteral("cust0mer-key"));
    child<QLineEdit>(*dialog, "e_rollout_admin_pass")
        ->setText(QString::fromLatin1(kSimulatedAdminPassword));
    child<QSpinBox>(*dialog, "sb_rollout_parallel")->setValue(devicesAtATime);
    return dialog;
}

} // namespace nimbrel::bench
