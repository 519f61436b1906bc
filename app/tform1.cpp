// Start-up, the periodic search, the expert unlock, and what the device list's rows, menu and
// information pop-over do; the session's reports about its devices.

#include "app/tform1.h"

#include "app/device_list_menu.h"
#include "app/device_list_panel.h"
#include "app/guarded.h"
#include "app/info_popover.h"
#include "app/settings_panel.h"
#include "session/device_session.h"
#include "session/search_hint.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace nimbrel {

namespace {

constexpr int kPopoverWidth = 208;
constexpr int kPopoverHeight = 150;

} // namespace

void TForm1::connectHandlers()
{
    connectGuarded(panel_config, &SettingsPanel::retrieveClicked, this,
                   &TForm1::bt_net_refreshClick);
    connectGuarded(timer_refresh, &QTimer::timeout, this, &TForm1::timer_refreshTimer);
    connectGuarded(MultiView1, &InfoPopover::startShowing, this, &TForm1::MultiView1StartShowing);
    connectGuarded(panel_config, &SettingsPanel::sendClicked, this, &TForm1::b_saveClick);
    connectGuarded(panel_config, &SettingsPanel::fieldEdited, this, &TForm1::settingEdited);
    connectGuarded(panel_config, &SettingsPanel::switchClicked, this, &TForm1::settingSwitched);
    connectGuarded(listMenu_, &DeviceListMenu::clearListChosen, this, &TForm1::MenuItem1Click);
    connectGuarded(listMenu_, &DeviceListMenu::rolloutChosen, this,
                   &TForm1::configureWifiOnSeveral);
    connectGuarded(listMenu_, &DeviceListMenu::networkSearchChosen, this,
                   &TForm1::searchAnotherNetwork);
    connectListPanel();
    connectSession();
}

void TForm1::connectListPanel()
{
    connectGuarded(panel_list, &DeviceListPanel::refreshClicked, this,
                   &TForm1::button_refreshClick);
    connectGuarded(panel_list, &DeviceListPanel::autoRefreshSwitched, this, &TForm1::Switch1Switch);
    connectGuarded(panel_list, &DeviceListPanel::rowChosen, this, &TForm1::listItemClick);
    connectGuarded(panel_list, &DeviceListPanel::infoButtonEntered, this,
                   &TForm1::infoButtonMouseEnter);
    connect(panel_list, &DeviceListPanel::infoButtonClicked, this,
            [this](int position, const QRect& anchor) {
                // The clicked row decides, whatever the pointer entered before: under a filter
                // that changed meanwhile the row under a button may be another device's.
                info_index = position;
                MultiView1->openAt(anchor);
            });
    connect(panel_list, &DeviceListPanel::menuRequested, listMenu_, &DeviceListMenu::popup);
    connectGuarded(panel_list, &DeviceListPanel::selectionFilteredOut, this,
                   &TForm1::clearSettings);
}

void TForm1::connectSession()
{
    // After the list's model, which was made first and so hears of a change first: the rows
    // are in place before the selection is dropped. What a datagram sets off never shows a box
    // of its own.
    const auto drop = EscapedError::Drop;
    connectGuarded(&session_, &DeviceSession::deviceAdded, this, &TForm1::listChanged, drop);
    connectGuarded(&session_, &DeviceSession::deviceRemoved, this, &TForm1::listChanged, drop);
    connectGuarded(&session_, &DeviceSession::devicesCleared, this, &TForm1::listChanged);
    connectGuarded(&session_, &DeviceSession::nothingAnswered, this, &TForm1::nothingAnswered);
    connectGuarded(&session_, &DeviceSession::settingsReplied, this, &TForm1::settingsReplied,
                   drop);
    connectGuarded(&session_, &DeviceSession::writeVerdict, this, &TForm1::writeVerdict, drop);
    connect(&session_.rollout(), &RolloutRun::started, this, [this] { rolloutRunning(true); });
    connect(&session_.rollout(), &RolloutRun::finished, this, [this] { rolloutRunning(false); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    try {
        FormShow();
    } catch (const std::exception& error) {
        startupFailed_ = true;
        // The program ends once the box is closed; until then an unbound endpoint must not be
        // asked to search again, each time adding a box of its own.
        timer_refresh->stop();
        // Also on the console: whoever started the program there sees why it ends.
        qWarning("%s", error.what());
        showUnhandledError(QString::fromLocal8Bit(error.what()));
    }
}

void TForm1::FormShow()
{
    MultiView1->setPopoverHeight(kPopoverHeight);
    MultiView1->resize(kPopoverWidth, MultiView1->height());
    session_.activate();
}

void TForm1::serverUDPRead(const Datagram& datagram)
{
    session_.serverUDPRead(datagram);
}

void TForm1::timer_refreshTimer()
{
    button_refreshClick();
}

void TForm1::Switch1Switch(bool on)
{
    // start() begins a new full interval: the next search is a whole period away.
    if (on)
        timer_refresh->start();
    else
        timer_refresh->stop();
}

void TForm1::button_refreshClick()
{
    session_.search();
}

void TForm1::nothingAnswered()
{
    panel_list->showNoAnswerHint(
        noAnswerHint(session_.broadcastAddress(),
                     QStringLiteral("use Search another network... in the list's menu.")));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_top && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        runGuarded([&] { label_topMouseDown(press->button(), press->modifiers()); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::label_topMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift)
{
    if (shift.testFlag(Qt::ControlModifier))
        panel_config->unlockExpertControls();
}

int TForm1::selectedPosition() const
{
    return panel_list->selectedPosition();
}

DeviceListModel* TForm1::listModel() const
{
    return panel_list->listModel();
}

void TForm1::updateList()
{
    panel_list->rebuild();
    listChanged();
}

void TForm1::listChanged()
{
    if (servers.count() > 0)
        panel_list->hideNoAnswerHint();
    clearSettings();
}

void TForm1::clearSettings()
{
    // The selection goes first: the widget changes below then reach no record.
    panel_list->clearSelection();
    shownDevice_.clear();
    panel_config->blank();
}

void TForm1::listItemClick(int position)
{
    panel_list->highlightRow(position);
    showSettings();
}

void TForm1::infoButtonMouseEnter(int position)
{
    info_index = position;
}

void TForm1::MultiView1StartShowing()
{
    MultiView1->gridModel()->refreshColumns();
    const bool listed = servers.contains_position(info_index);
    MultiView1->setFoundBy(listed ? foundByText(servers.at(info_index)) : QString());
}

QString TForm1::grid_infoGetValue(int column, int row) const
{
    // After "Clear list" the position may be gone: show nothing rather than read past the end.
    const bool listed = servers.contains_position(info_index);
    return deviceInfoCell(listed ? &servers.at(info_index) : nullptr, column, row);
}

void TForm1::MenuItem1Click()
{
    panel_list->hideNoAnswerHint();
    session_.clearDevices();
}

} // namespace nimbrel
