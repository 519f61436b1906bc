#pragma once
// The main window: the device list on the left, the settings panel on the right, the title band
// on top. It is a view on the session: its handlers ask the session to search, read and write,
// and its slots show what the session reports. The checks, the records and the protocol are
// plain functions and the session's own.

#include "devices/device_registry.h"
#include "net/protocol.h"

#include <QPointer>
#include <QWidget>

#include <string>

class QFrame;
class QLabel;
class QTimer;

namespace nimbrel {

struct Datagram;
class DeviceListMenu;
class DeviceListModel;
class DeviceListPanel;
class DeviceSession;
class InfoPopover;
class NetworkSearchDialog;
class SettingsPanel;
class WifiRolloutDialog;

struct WindowOptions {
    int refreshIntervalMs = 10000; // the periodic search
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    using Options = WindowOptions;

    // The session outlives the window; the window binds its endpoint when first shown.
    explicit TForm1(DeviceSession& session, Options options = {}, QWidget* parent = nullptr);

    // True when the first showing could not bind the endpoint (the error was shown).
    bool startupFailed() const { return startupFailed_; }

    // A datagram handled as if the endpoint had just received it.
    void serverUDPRead(const Datagram& datagram);
    void button_refreshClick();
    // A row chosen in the list, by its registry position.
    void listItemClick(int position);
    QString grid_infoGetValue(int column, int row) const;
    void MultiView1StartShowing();
    void MenuItem1Click();
    // "Configure Wi-Fi on several devices...": opens the roll-out dialog on the devices listed
    // now, or brings back the one already open.
    void configureWifiOnSeveral();
    // "Search another network...": opens its dialog, or brings it back.
    void searchAnotherNetwork();
    void showSettings();
    // Every row shown anew; nothing is selected and the panel is blank.
    void updateList();
    void infoButtonMouseEnter(int position);

    // The registry position of the list's selected row, or -1.
    int selectedPosition() const;
    int infoIndex() const { return info_index; }
    DeviceListModel* listModel() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTitleBand();
    void connectHandlers();
    void connectListPanel();
    void connectSession();
    void layoutRegions();

    // Event handlers, bound to their widgets' events.
    void FormShow();
    void bt_net_refreshClick();
    void timer_refreshTimer();
    void Switch1Switch(bool on);
    void b_saveClick();
    void label_topMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    // Every edit and the encryption choice of the settings panel: the value goes into the
    // device the panel shows. A switch also loads that device again, since it changes what the
    // rest of the panel shows.
    void settingEdited(std::string WebServer::*field, const std::string& value);
    void settingSwitched(std::string WebServer::*field, const std::string& value);

    // What the session reports.
    void listChanged();
    void nothingAnswered();
    void settingsReplied();
    void writeVerdict(const std::string& ip, Verdict verdict);
    void rolloutRunning(bool running);

    void clearSettings();
    bool validateSettings();
    WebServer* selectedRecord();
    // The selected record, when it is also the device the settings panel shows.
    WebServer* shownRecord();

    // Widgets, under their laid-out names (also their objectNames).
    QFrame* panel_top;
    QLabel* label_top;
    DeviceListPanel* panel_list;
    SettingsPanel* panel_config;
    InfoPopover* MultiView1;
    DeviceListMenu* listMenu_;
    QTimer* timer_refresh;
    QPointer<WifiRolloutDialog> rolloutDialog_;   // while open
    QPointer<NetworkSearchDialog> networkDialog_; // while open

    DeviceSession& session_;
    DeviceRegistry& servers;
    int info_index = 0;
    // Address of the device whose settings the panel shows; empty while the panel is blank.
    std::string shownDevice_;
    bool shown_ = false;
    bool startupFailed_ = false;
};

} // namespace nimbrel
