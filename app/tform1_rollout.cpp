// The main window's side of a Wi-Fi roll-out: the menu entry that opens its dialog, the
// endpoint it writes through, what the window does while it runs, and closing the window during
// one. Received settings replies and verdicts reach the roll-out from serverUDPRead.

#include "app/guarded.h"
#include "app/message_dialog.h"
#include "app/rollout_dialog.h"
#include "app/scope_guards.h"
#include "app/settings_panel.h"
#include "app/tform1.h"
#include "app/wifi_rollout.h"

#include <QCloseEvent>
#include <QTimer>

namespace nimbrel {

void TForm1::createRollout()
{
    // Both through the interface the device was found on, as "Send" writes.
    const RolloutTransport transport{
        [this](const std::string& ip, int interfaceIndex) {
            server->send(kSettingsRequest, ip, server->port(), interfaceIndex);
        },
        [this](const std::string& bytes, int interfaceIndex) {
            server->broadcastVia(bytes, interfaceIndex);
        },
    };
    rollout_ = new WifiRollout(
        transport,
        {options_.rolloutReplyTimeoutMs, options_.sendPauseMs, options_.rolloutVerdictTimeoutMs},
        servers, this);
    connect(rollout_, &WifiRollout::started, this,
            [this] { runGuarded([&] { rolloutStarted(); }); });
    connect(rollout_, &WifiRollout::deviceSaved, this,
            [this](const std::string& ip) { runGuarded([&] { rolloutDeviceSaved(ip); }); });
    connect(rollout_, &WifiRollout::finished, this,
            [this] { runGuarded([&] { rolloutFinished(); }); });
}

void TForm1::configureWifiOnSeveral()
{
    if (rolloutDialog_.isNull()) {
        rolloutDialog_ = new WifiRolloutDialog(servers, *rollout_, this);
        rolloutDialog_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // Brought back before its start: it offers the devices listed now.
        rolloutDialog_->listDevices(servers);
    }
    rolloutDialog_->show();
    rolloutDialog_->raise();
    rolloutDialog_->activateWindow();
}

void TForm1::rolloutStarted()
{
    // The roll-out owns every verdict until it ends: a single write still awaiting one is
    // superseded, as a new "Send" supersedes it, and no new one can start.
    write_target.clear();
    panel_config->setSendEnabled(false);
    // A settings reply the roll-out asks for reloads the panel: edits typed meanwhile would be
    // lost without a word.
    panel_config->setEditable(false);
}

void TForm1::rolloutFinished()
{
    panel_config->setSendEnabled(true);
    panel_config->setEditable(true);
    // From the event loop: the roll-out and its dialog finish their own handling first. While the
    // close question is still being answered, the close in progress does it.
    if (closeAfterRollout_ && !askingToClose_)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::rolloutDeviceSaved(const std::string& ip)
{
    // As after "Send": the device restarts and is listed again when it answers a search.
    removeDevice(ip);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!rollout_->isRunning()) {
        QWidget::closeEvent(event);
        return;
    }
    // Quitting between two messages would leave a device with part of its new files.
    event->ignore();
    if (closeAfterRollout_)
        return;
    {
        // The device being written goes on while the question is open, but no other begins:
        // the user asked to stop, however long the answer takes.
        const ScopedFlag asking(askingToClose_);
        rollout_->setHeld(true);
        const DialogAnswer answer = MessageDialog(
            QStringLiteral("A roll-out is writing the devices' settings. Stop after the device "
                           "being written and close?"),
            DialogKind::Confirmation, DialogButtons::OkCancel);
        if (answer == DialogAnswer::Ok) {
            closeAfterRollout_ = true;
            rollout_->cancel();
        }
        rollout_->setHeld(false);
    }
    // Ended while the question was open, or by the cancel itself: nothing is being written.
    if (closeAfterRollout_ && !rollout_->isRunning())
        event->accept();
}

} // namespace nimbrel
