#pragma once
// The device list's menu and its keys: "Clear list", "Copy address", "Copy device details",
// "Export list...", "Configure Wi-Fi on several devices..." and "Search another network...". The
// copy commands act on the device under the pointer when the menu opened, and their keys on the
// selected device; what clearing the list, a roll-out and a search do is the window's business.

#include "devices/device_registry.h"

#include <QObject>

#include <optional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace nimbrel {

class DeviceListPanel;

class DeviceListMenu : public QObject {
    Q_OBJECT
public:
    // window: where the menu and the export's file chooser belong.
    DeviceListMenu(const DeviceRegistry& servers, DeviceListPanel& list, QWidget* window);

    // Opens the menu at globalAt for the device at this registry position (-1: none).
    void popup(int position, const QPoint& globalAt);

Q_SIGNALS:
    void clearListChosen();
    void rolloutChosen();
    void networkSearchChosen();

private:
    void createItems();
    void connectItems();
    void connectKeys();
    void copyAddress(const WebServer* device);
    void copyDeviceDetails(const WebServer* device);
    void exportList();
    const WebServer* menuDevice() const;
    const WebServer* selectedDevice() const;

    const DeviceRegistry& servers_;
    DeviceListPanel& list_;
    QWidget* window_;
    QMenu* PopupMenu1;
    QAction* MenuItem1; // "Clear list"
    QAction* MenuItem2; // "Copy address"
    QAction* MenuItem3; // "Copy device details"
    QAction* MenuItem4; // "Export list..."
    QAction* MenuItem5; // "Configure Wi-Fi on several devices..."
    QAction* MenuItem6; // "Search another network..."
    // The device under the pointer when the menu opened, as it was then: rows may come and go
    // while the menu is open.
    std::optional<WebServer> menuDevice_;
};

} // namespace nimbrel
