// The main window's side of the settings and the writes: loading the selected device into the
// panel, writing every edit back into its record, the checks of "Send" and the verdict shown,
// and the roll-out's dialog.

#include "app/tform1.h"

#include "app/message_dialog.h"
#include "app/network_search_dialog.h"
#include "app/rollout_dialog.h"
#include "app/scope_guards.h"
#include "app/settings_panel.h"
#include "app/text_conversion.h"
#include "devices/panel_state.h"
#include "devices/settings_validation.h"
#include "session/device_session.h"

namespace nimbrel {

WebServer* TForm1::selectedRecord()
{
    const int position = selectedPosition();
    return servers.contains_position(position) ? &servers.at(position) : nullptr;
}

WebServer* TForm1::shownRecord()
{
    WebServer* record = selectedRecord();
    return record != nullptr && record->ip == shownDevice_ ? record : nullptr;
}

void TForm1::bt_net_refreshClick()
{
    if (const WebServer* record = selectedRecord())
        session_.requestSettings(*record);
}

void TForm1::settingsReplied()
{
    showSettings();
}

void TForm1::showSettings()
{
    const WebServer* selected = selectedRecord();
    if (selected == nullptr)
        return;
    shownDevice_ = selected->ip;
    // The whole state is worked out before loading starts writing into the record through the
    // change events.
    panel_config->load(panel_state(*selected));
}

void TForm1::settingEdited(std::string WebServer::*field, const std::string& value)
{
    // An edit belongs to the device on screen; it never lands in another selected meanwhile.
    if (WebServer* record = shownRecord())
        record->*field = value;
}

void TForm1::settingSwitched(std::string WebServer::*field, const std::string& value)
{
    if (selectedRecord() == nullptr)
        return;
    settingEdited(field, value);
    showSettings();
}

bool TForm1::validateSettings()
{
    const WebServer* selected = selectedRecord();
    if (selected == nullptr)
        return false;
    const std::optional<std::string> fault = validate_settings(
        *selected, toBytes(panel_config->wifiMask()), toBytes(panel_config->ethernetMask()));
    if (fault)
        MessageDialog(fromBytes(*fault), DialogKind::Warning);
    return !fault;
}

void TForm1::b_saveClick()
{
    // Its button is off meanwhile; no other way in may start a write whose verdict the
    // roll-out would take.
    if (session_.rollout().isRunning())
        return;
    const WebServer* selected = selectedRecord();
    if (const auto fault = send_target_fault(selected, shownRecord())) {
        MessageDialog(fromBytes(*fault), DialogKind::Warning);
        return;
    }
    std::vector<std::string> settingTexts;
    for (const QString& text : panel_config->settingTexts())
        settingTexts.push_back(text.toStdString());
    const std::string typedPassword = panel_config->adminPassword().toStdString();
    if (const auto fault = send_input_fault(typedPassword, settingTexts)) {
        MessageDialog(QString::fromStdString(*fault), DialogKind::Warning);
        return;
    }
    if (!validateSettings())
        return;
    const BusyCursor busy;
    session_.write(*selected, panel_config->shownSettings(),
                   toBytes(panel_config->adminPassword()));
}

void TForm1::writeVerdict(const std::string&, Verdict verdict)
{
    if (verdict == Verdict::Error) {
        MessageDialog(QStringLiteral("Incorrect password"), DialogKind::Warning);
        return;
    }
    MessageDialog(QStringLiteral("Parameters saved successfully. Wait until device restarts."),
                  DialogKind::Confirmation);
    // The list is shown anew once the device has gone from it, also when it had gone already.
    clearSettings();
}

void TForm1::configureWifiOnSeveral()
{
    if (rolloutDialog_.isNull()) {
        rolloutDialog_ = new WifiRolloutDialog(servers, session_.rollout(), this);
        rolloutDialog_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // Brought back before its start: it offers the devices listed now.
        rolloutDialog_->listDevices(servers);
    }
    rolloutDialog_->show();
    rolloutDialog_->raise();
    rolloutDialog_->activateWindow();
}

void TForm1::searchAnotherNetwork()
{
    if (networkDialog_.isNull()) {
        networkDialog_ = new NetworkSearchDialog(session_, this);
        networkDialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    networkDialog_->show();
    networkDialog_->raise();
    networkDialog_->activateWindow();
}

void TForm1::rolloutRunning(bool running)
{
    panel_config->setSendEnabled(!running);
    // A settings reply the roll-out asks for reloads the panel: edits typed meanwhile would be
    // lost without a word.
    panel_config->setEditable(!running);
}

} // namespace nimbrel
