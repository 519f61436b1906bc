/*
 * Builds the device list's popup menu and the shortcuts that repeat some of its commands, and
 * carries out those commands. Items are created before anything is connected, because connectKeys
 * reads its key sequences off the items. popup copies the device at the given registry position
 * into menuDevice_ and enables items to match, so menu commands act on that copy. The shortcuts
 * instead look up the selected device at the moment they fire. Every handler runs inside
 * runGuarded, and the three remaining items only emit signals for the window.
 */
#include "app/device_list_menu.h"

#include "app/device_list_panel.h"
#include "app/file_export.h"
#include "app/guarded.h"
#include "app/text_conversion.h"
#include "devices/device_export.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QShortcut>

namespace nimbrel {

DeviceListMenu::DeviceListMenu(const DeviceRegistry& servers, DeviceListPanel& list,
                               QWidget* window)
    : QObject(window), servers_(servers), list_(list), window_(window)
{
    createItems();
    connectItems();
    connectKeys();
}

void DeviceListMenu::createItems()
{
    PopupMenu1 = new QMenu(window_);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem1 = PopupMenu1->addAction(QStringLiteral("Clear list"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    PopupMenu1->addSeparator();
    // Used for the three items that show keys.
    const auto addItem = [this](const char* name, const char* text, QKeySequence keys) {
        QAction* item = PopupMenu1->addAction(QString::fromLatin1(text));
        item->setObjectName(QString::fromLatin1(name));
        // Shown in the menu; the keys themselves act through shortcuts of their own, on the
        // selected row rather than the one under the pointer.
        item->setShortcut(keys);
        // With a widget context, the shown keys act only inside the open menu, leaving the keys
        // themselves to the shortcuts made in connectKeys.
        item->setShortcutContext(Qt::WidgetShortcut);
        return item;
    };
    MenuItem2 = addItem("MenuItem2", "Copy address", QKeySequence::Copy);
    MenuItem3 =
        addItem("MenuItem3", "Copy device details", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    MenuItem4 = addItem("MenuItem4", "Export list...", QKeySequence(Qt::CTRL | Qt::Key_E));
    PopupMenu1->addSeparator();
    MenuItem5 = PopupMenu1->addAction(QStringLiteral("Configure Wi-Fi on several devices..."));
    MenuItem5->setObjectName(QStringLiteral("MenuItem5"));
    MenuItem6 = PopupMenu1->addAction(QStringLiteral("Search another network..."));
    MenuItem6->setObjectName(QStringLiteral("MenuItem6"));
}

void DeviceListMenu::connectItems()
{
    const auto onItem = [this](QAction* item, auto handler) {
        // The handler is captured by value, so it outlives this helper lambda.
        connect(item, &QAction::triggered, this, [handler] { runGuarded(handler); });
    };
    onItem(MenuItem1, [this] { Q_EMIT clearListChosen(); });
    onItem(MenuItem2, [this] { copyAddress(menuDevice()); });
    onItem(MenuItem3, [this] { copyDeviceDetails(menuDevice()); });
    onItem(MenuItem4, [this] { exportList(); });
    onItem(MenuItem5, [this] { Q_EMIT rolloutChosen(); });
    onItem(MenuItem6, [this] { Q_EMIT networkSearchChosen(); });
}

void DeviceListMenu::connectKeys()
{
    const auto onKeys = [this](QShortcut* shortcut, auto handler) {
        connect(shortcut, &QShortcut::activated, this, [handler] { runGuarded(handler); });
    };
    // Bound to the list only, so Copy pressed in another widget such as the filter field is left
    // to that widget.
    onKeys(list_.listShortcut(QKeySequence::Copy), [this] { copyAddress(selectedDevice()); });
    onKeys(list_.listShortcut(MenuItem3->shortcut()),
           [this] { copyDeviceDetails(selectedDevice()); });
    // Export does not depend on a row, so its keys work anywhere in the window rather than only on
    // the list.
    auto* exportKeys = new QShortcut(MenuItem4->shortcut(), window_);
    exportKeys->setContext(Qt::WindowShortcut);
    onKeys(exportKeys, [this] { exportList(); });
}

const WebServer* DeviceListMenu::menuDevice() const
{
    // Points into the stored copy, which stays valid until the next popup resets it.
    return menuDevice_ ? &*menuDevice_ : nullptr;
}

const WebServer* DeviceListMenu::selectedDevice() const
{
    const int position = list_.selectedPosition();
    // The panel returns -1 when nothing is selected; that fails contains_position and gives null.
    return servers_.contains_position(position) ? &servers_.at(position) : nullptr;
}

void DeviceListMenu::popup(int position, const QPoint& globalAt)
{
    // Reset first, so opening the menu beside every row (-1) keeps no device from an earlier
    // opening.
    menuDevice_.reset();
    if (servers_.contains_position(position))
        menuDevice_ = servers_.at(position);
    MenuItem2->setEnabled(menuDevice_.has_value());
    MenuItem3->setEnabled(menuDevice_.has_value());
    // A roll-out needs at least one device. Clear list, Export and Search stay enabled even on an
    // empty list.
    MenuItem5->setEnabled(servers_.count() > 0);
    PopupMenu1->popup(globalAt);
}

void DeviceListMenu::copyAddress(const WebServer* device)
{
    // A null device (nothing selected, or no row under the pointer) leaves the clipboard
    // untouched.
    if (device)
        QGuiApplication::clipboard()->setText(fromBytes(device->ip));
}

void DeviceListMenu::copyDeviceDetails(const WebServer* device)
{
    if (device)
        QGuiApplication::clipboard()->setText(fromBytes(device_details_line(*device)));
}

void DeviceListMenu::exportList()
{
    // The CSV is built from the registry itself, so the list's filter plays no part in it.
    exportToChosenFile(window_, QStringLiteral("Export list"), QStringLiteral("devices.csv"),
                       devices_csv(servers_),
                       QStringLiteral("Could not export the list to %1: %2"));
}

} // namespace nimbrel
