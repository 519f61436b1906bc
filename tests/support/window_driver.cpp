/*
 * Drives the real window through Qt test events: each action finds a widget under the form by
 * objectName, lets ListGestures find the point to hit (a row's caption, its information button or
 * the empty part below the rows) and clicks there. The read functions take captions from the list
 * model and the selection from the form.
 */
#include "window_driver.h"

#include "app/device_list_model.h"
#include "list_gestures.h"
#include "window_widgets.h"

#include <QTest>

#include <stdexcept>

namespace nimbrel::testing {

QStringList listCaptions(const TForm1& window)
{
    QStringList all;
    const DeviceListModel* model = window.listModel();
    for (int row = 0; row < model->rowCount(); ++row)
        all << model->index(row).data().toString();
    return all;
}

void verifyOneDevice(const TForm1& window, int position, const QString& ssid)
{
    QCOMPARE(window.selectedPosition(), position);
    QCOMPARE(window.listModel()->highlighted(), position);
    QCOMPARE(child<QLineEdit>(window, "e_w_ssid")->text(), ssid);
}

void WindowDriver::clickRow(int row)
{
    ListGestures list(child<DeviceListView>(window_, "list"));
    list.click(Qt::LeftButton, list.caption(row));
}

void WindowDriver::openPopover(int row)
{
    auto* view = child<DeviceListView>(window_, "list");
    ListGestures list(view);
    // The pointer reaches the button before the press, as a user's would.
    QTest::mouseMove(view->viewport(), list.infoButton(row));
    list.click(Qt::LeftButton, list.infoButton(row));
}

void WindowDriver::search()
{
    QTest::mouseClick(child<QPushButton>(window_, "button_refresh"), Qt::LeftButton);
}

void WindowDriver::chooseFromListMenu(const char* entry)
{
    ListGestures list(child<DeviceListView>(window_, "list"));
    QMenu* menu = list.rightClick(list.emptyPart());
    // The wait gives the menu time to show; a menu that never shows throws, instead of a click
    // landing on nothing.
    if (menu == nullptr || !QTest::qWaitFor([menu] { return menu->isVisible(); }))
        throw std::runtime_error("the list's context menu did not open");
    // The entry is found by its QAction's objectName, and the click lands on the centre of that
    // entry's rectangle.
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(child<QAction>(window_, entry)).center());
}

} // namespace nimbrel::testing
