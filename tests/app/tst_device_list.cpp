// The device list as the user sees it: devices announced over loopback appear in address order
// with their captions and colours, a click highlights a row and loads it, the information
// button opens the pop-over for its own row, and "Clear list" forgets everything.

#include "app/device_list_model.h"
#include "app/device_list_view.h"
#include "app/info_popover.h"
#include "app/switch_widget.h"
#include "form_fixture.h"
#include "list_gestures.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// Reads the row's background as the model reports it, so the colour checks below don't depend on
// painting; only one test also grabs the painted viewport.
QColor fillOf(const TForm1& form, int row)
{
    return form.listModel()->index(row).data(Qt::BackgroundRole).value<QColor>();
}

// Reads the outline colour through the model's own StrokeColorRole, kept apart from the background
// fill.
QColor strokeOf(const TForm1& form, int row)
{
    return form.listModel()->index(row).data(DeviceListModel::StrokeColorRole).value<QColor>();
}

// Expected colours: unselected rows alternate white and grey (row 0 white, row 1 grey, row 2
// white), and the selected row takes the blue fill and the slightly different blue stroke.
const QColor white(0xFF, 0xFF, 0xFF);
const QColor grey(0xF0, 0xF0, 0xF0);
const QColor blueFill(0xCC, 0xE8, 0xFF);
const QColor blueStroke(0xBE, 0xE2, 0xFF);

using Gesture = void (*)(ListGestures&);

// The three devices of the input table, rows 0 to 2, each with an SSID of its own.
const QStringList kThreeSsids = {"Alpha", "Bravo", "Charlie"};

void announceThree(FormFixture& f)
{
    for (int row = 0; row < 3; ++row) {
        const auto peer = f.device("127.0.0." + std::to_string(row + 3));
        f.announce(*peer, announcement("QUORIX", "no;" + kThreeSsids[row].toStdString() +
                                                     ";wpa;secret123;yes;;;;yes;;;;"));
    }
}

// One of the three devices, or none, is selected, highlighted and in the panel.
void verifyOneDevice(const TForm1& form, int position)
{
    // Passes an empty SSID when nothing is to be selected, so a position of -1 never indexes
    // kThreeSsids.
    testing::verifyOneDevice(form, position, position < 0 ? QString() : kThreeSsids[position]);
}

} // namespace

// Registers the function-pointer type with the meta-type system so a QTest data column can hold it
// and QFETCH can read it back.
Q_DECLARE_METATYPE(Gesture)

class DeviceListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each starts from a fresh fixture with no devices,
    // selection or edits left over.
    void init();
    // Runs after every test function and tears the fixture down, closing the form first.
    void cleanup();
    void announcements_listedInAddressOrderWithCaptions();
    void repeatedAnnouncement_changesNothingAndKeepsSelection();
    void rows_alternateColoursAndHighlightFollowsClicks();
    void click_loadsTheRowsSettings();
    void keyboard_movingTheSelectionLoadsThatDevice();
    void anyInput_keepsSelectionHighlightAndPanelOnOneDevice_data();
    void anyInput_keepsSelectionHighlightAndPanelOnOneDevice();
    void rightClick_opensTheMenuAnywhereAndSelectsNothing_data();
    void rightClick_opensTheMenuAnywhereAndSelectsNothing();
    void caption_startsThreePixelsFromTheRowsEdge();
    void accessibility_exposesTheRowsOnly();
    void newDevice_dropsSelectionBlanksPanelKeepsEdits();
    void infoButton_opensPopoverForItsOwnRow();
    void infoButton_doesNotSelectTheRow();
    void infoButton_opensOnAClickNotOnAPress();
    void clearList_forgetsDevicesAndPopoverShowsNothing();
    void rowsBeyondTheThousandth_findTheirOwnDevice();
    void dispatch_ignoresNoiseAndOversizeDatagrams();

private:
    // Owned per test: init creates it and cleanup resets it.
    std::unique_ptr<FormFixture> f;
};

void DeviceListTest::init()
{
    f = std::make_unique<FormFixture>();
    // Watches the list model for the whole test and fails it through QtTest on any breach of the
    // model contract, such as bad row counts during inserts or a clear; parented to the model, so
    // it is deleted with it.
    new QAbstractItemModelTester(f->form->listModel(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 f->form->listModel());
    // Shown, so views have geometry: clicks, visualRect, infoButtonRect and viewport grabs need a
    // laid-out widget.
    f->form->show();
}

void DeviceListTest::cleanup()
{
    // Closed before the fixture is released, so the form is no longer visible when it is
    // destroyed.
    f->form->close();
    f.reset();
}

// Announced out of order (.5, .3, .4) to show that rows follow the address, not arrival.
void DeviceListTest::announcements_listedInAddressOrderWithCaptions()
{
    const auto a = f->device("127.0.0.5");
    const auto b = f->device("127.0.0.3");
    const auto c = f->device("127.0.0.4");
    f->announce(*a, announcement("QUORIX"));
    f->announce(*b, "im_QUORIX;short;"); // older firmware: not the full set of parts
    // Bytes around the announcement don't stop it being listed; the caption still takes its model.
    f->announce(*c, "xx" + announcement("ROUTER") + "trailing text");
    QCOMPARE(listCaptions(*f->form), (QStringList{"127.0.0.3 (Outdated firmware)",
                                                  "127.0.0.4 (ROUTER)", "127.0.0.5 (QUORIX)"}));
    QCOMPARE(f->servers.at(0).model, std::string());
}

void DeviceListTest::repeatedAnnouncement_changesNothingAndKeepsSelection()
{
    const auto a = f->device("127.0.0.3");
    f->announce(*a, announcement("QUORIX"));
    f->clickRow(0);
    child<QLineEdit>(*f->form, "e_w_ssid")->setText(QStringLiteral("Edited"));
    // Differs in model and in every setting; had it replaced the record, the checks below would
    // read OTHER and Changed instead of QUORIX and the user's edit.
    a->sendTo(announcement("OTHER", "yes;Changed;wep;;no;;;;no;;;;"), kToolAddress, f->port);
    // A datagram sent after it is handled after it: once it is, the repeat has been ignored.
    a->sendTo("im_QUORIX;x;", kToolAddress, f->port);
    const auto b = f->device("127.0.0.4");
    f->announce(*b, announcement("QUORIX"));
    // Looked up by address, not by row, so the check doesn't depend on where the record sits.
    QCOMPARE(f->servers.find("127.0.0.3")->model, std::string("QUORIX"));
    QCOMPARE(f->servers.find("127.0.0.3")->w_ssid, std::string("Edited"));
}

void DeviceListTest::rows_alternateColoursAndHighlightFollowsClicks()
{
    for (const char* address : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        const auto peer = f->device(address);
        f->announce(*peer, announcement("QUORIX"));
    }
    QCOMPARE(fillOf(*f->form, 0), white);
    QCOMPARE(fillOf(*f->form, 1), grey);
    // An unselected row's stroke matches its fill, so only the selected row shows an outline.
    QCOMPARE(strokeOf(*f->form, 1), grey);
    QCOMPARE(fillOf(*f->form, 2), white);

    f->clickRow(2);
    QCOMPARE(f->form->selectedPosition(), 2);
    QCOMPARE(fillOf(*f->form, 2), blueFill);
    QCOMPARE(strokeOf(*f->form, 2), blueStroke);

    f->clickRow(1);
    // Selection moves, not adds: row 2 falls back to its alternating white while row 1 turns blue.
    QCOMPARE(fillOf(*f->form, 2), white);
    QCOMPARE(fillOf(*f->form, 1), blueFill);

    // The painted row shows the highlight, not just the model.
    QTest::qWait(20);
    // The grab renders the viewport as painted, so a model that reports blue while the view paints
    // something else still fails here.
    const QImage shot = child<DeviceListView>(*f->form, "list")->viewport()->grab().toImage();
    const QRect row1 =
        child<DeviceListView>(*f->form, "list")
            ->visualRect(child<DeviceListView>(*f->form, "list")->model()->index(1, 0));
    // Two pixels in from the row's left edge lies before the caption, which starts three to five
    // pixels in, so the pixel sampled is background rather than text.
    QCOMPARE(QColor(shot.pixel(row1.left() + 2, row1.center().y())), blueFill);
}

void DeviceListTest::click_loadsTheRowsSettings()
{
    const auto peer = f->device("127.0.0.3");
    f->announce(*peer, announcement("QUORIX", "no;Office;WEP;12345;no;10.0.0.9;255.0.0.0;10.0.0.1;"
                                              "no;192.168.5.2;255.255.255.0;192.168.5.1;"));
    f->clickRow(0);
    TForm1& w = *f->form;
    QCOMPARE(child<QLineEdit>(w, "e_w_ssid")->text(), QStringLiteral("Office"));
    QCOMPARE(child<QComboBox>(w, "cb_w_enc")->currentIndex(), 1); // lower-cased on arrival
    QCOMPARE(child<QLineEdit>(w, "e_w_ip")->text(), QStringLiteral("10.0.0.9"));
    QCOMPARE(child<QLineEdit>(w, "e_eth_ip")->text(), QStringLiteral("192.168.5.2"));
    // With the field before the Wi-Fi address set to "no", its address box is editable.
    QVERIFY(child<QLineEdit>(w, "e_w_ip")->isEnabled());
}

void DeviceListTest::keyboard_movingTheSelectionLoadsThatDevice()
{
    const auto a = f->device("127.0.0.3");
    const auto b = f->device("127.0.0.4");
    f->announce(*a, announcement("QUORIX", "no;First;wpa;secret123;yes;;;;yes;;;;"));
    f->announce(*b, announcement("QUORIX", "no;Second;wpa;secret123;yes;;;;yes;;;;"));
    f->clickRow(0);
    // Sent to the list view itself, so the key moves the view's selection, not focus in the panel.
    QTest::keyClick(child<DeviceListView>(*f->form, "list"), Qt::Key_Down);
    QCOMPARE(f->form->selectedPosition(), 1);
    // What the panel shows is always the selected device, so edits never land in another one.
    QCOMPARE(child<QLineEdit>(*f->form, "e_w_ssid")->text(), QStringLiteral("Second"));
    QCOMPARE(fillOf(*f->form, 1), blueFill);
    child<QLineEdit>(*f->form, "e_w_ssid")->setText(QStringLiteral("Renamed"));
    // The edit after moving lands in the second record only; the first keeps its announced SSID.
    QCOMPARE(f->servers.at(0).w_ssid, std::string("First"));
    QCOMPARE(f->servers.at(1).w_ssid, std::string("Renamed"));
}

void DeviceListTest::anyInput_keepsSelectionHighlightAndPanelOnOneDevice_data()
{
    // startRow -1 means the row is never clicked, so the gesture acts on a list with no selection.
    QTest::addColumn<int>("startRow"); // clicked before the input; -1: nothing selected
    QTest::addColumn<Gesture>("input");
    QTest::addColumn<int>("expectedRow");

    // Buttons other than the left one never select.
    QTest::addRow("right-click on another row")
        << 0 << Gesture(+[](ListGestures& g) { g.rightClickAndDismiss(g.caption(1)); }) << 0;
    // With nothing selected a right-click still selects nothing: the expected row stays -1.
    QTest::addRow("right-click on another row, nothing selected")
        << -1 << Gesture(+[](ListGestures& g) { g.rightClickAndDismiss(g.caption(1)); }) << -1;
    QTest::addRow("right-click in the empty part")
        << 0 << Gesture(+[](ListGestures& g) { g.rightClickAndDismiss(g.emptyPart()); }) << 0;
    QTest::addRow("middle-click on another row")
        << 0 << Gesture(+[](ListGestures& g) { g.click(Qt::MiddleButton, g.caption(1)); }) << 0;
    QTest::addRow("back button on another row")
        << 0 << Gesture(+[](ListGestures& g) { g.click(Qt::BackButton, g.caption(2)); }) << 0;
    // Pressing, moving and releasing with the right button ends on another row yet selects
    // nothing.
    QTest::addRow("right-button drag to another row") << 0 << Gesture(+[](ListGestures& g) {
        g.press(Qt::RightButton, g.caption(1));
        g.dragTo(g.caption(1), g.caption(2), Qt::RightButton);
        g.release(Qt::RightButton, g.caption(2));
    }) << 0;

    // A click is a press and a release on the same row; a drag between rows selects nothing new.
    QTest::addRow("drag from the selected row to another") << 0 << Gesture(+[](ListGestures& g) {
        g.press(Qt::LeftButton, g.caption(0));
        g.dragTo(g.caption(0), g.caption(1));
        g.release(Qt::LeftButton, g.caption(1));
    }) << 0;
    QTest::addRow("drag between two other rows") << 0 << Gesture(+[](ListGestures& g) {
        g.press(Qt::LeftButton, g.caption(1));
        g.dragTo(g.caption(1), g.caption(2));
        g.release(Qt::LeftButton, g.caption(2));
    }) << 0;
    // Leaving the pressed row and coming back before release still counts as a click on it, so row
    // 1 becomes selected.
    QTest::addRow("drag away and back to the pressed row") << 0 << Gesture(+[](ListGestures& g) {
        g.press(Qt::LeftButton, g.caption(1));
        g.dragTo(g.caption(1), g.caption(2));
        g.dragTo(g.caption(2), g.caption(1));
        g.release(Qt::LeftButton, g.caption(1));
    }) << 1;
    QTest::addRow("drag into the empty part") << 0 << Gesture(+[](ListGestures& g) {
        g.press(Qt::LeftButton, g.caption(2));
        g.dragTo(g.caption(2), g.emptyPart());
        g.release(Qt::LeftButton, g.emptyPart());
    }) << 0;
    // Press and release on different targets of one row is neither a row click nor a button click:
    // selection stays at 0 and, as checked after every row, the pop-over stays hidden.
    QTest::addRow("press on a row, release on its info button")
        << 0 << Gesture(+[](ListGestures& g) {
               g.press(Qt::LeftButton, g.caption(1));
               g.release(Qt::LeftButton, g.infoButton(1));
           })
        << 0;
    QTest::addRow("press on an info button, release on its row")
        << 0 << Gesture(+[](ListGestures& g) {
               g.press(Qt::LeftButton, g.infoButton(1));
               g.release(Qt::LeftButton, g.caption(1));
           })
        << 0;
    // A click on no row never clears the selection.
    QTest::addRow("click in the empty part")
        << 0 << Gesture(+[](ListGestures& g) { g.click(Qt::LeftButton, g.emptyPart()); }) << 0;
    // A double-click selects its row like a single click.
    QTest::addRow("double-click on another row")
        << 0 << Gesture(+[](ListGestures& g) { g.doubleClick(g.caption(1)); }) << 1;

    // Modifiers: single selection, and a selected row is never unselected.
    QTest::addRow("Ctrl-click on the selected row") << 0 << Gesture(+[](ListGestures& g) {
        g.click(Qt::LeftButton, g.caption(0), Qt::ControlModifier);
    }) << 0;
    QTest::addRow("Ctrl-click on another row") << 0 << Gesture(+[](ListGestures& g) {
        g.click(Qt::LeftButton, g.caption(1), Qt::ControlModifier);
    }) << 1;
    // Shift-click selects row 2 alone, not the range 0 to 2; verifyOneDevice fails if more than
    // one device is highlighted.
    QTest::addRow("Shift-click on another row") << 0 << Gesture(+[](ListGestures& g) {
        g.click(Qt::LeftButton, g.caption(2), Qt::ShiftModifier);
    }) << 2;
    QTest::addRow("Ctrl+Space on the selected row")
        << 0 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_Space, Qt::ControlModifier); }) << 0;
    // The row Ctrl+Down moves to ends up selected once Ctrl+Space is pressed, and only that row.
    QTest::addRow("Ctrl+Down, then Ctrl+Space") << 0 << Gesture(+[](ListGestures& g) {
        g.key(Qt::Key_Down, Qt::ControlModifier);
        g.key(Qt::Key_Space, Qt::ControlModifier);
    }) << 1;
    QTest::addRow("Shift+Down") << 0 << Gesture(+[](ListGestures& g) {
        g.key(Qt::Key_Down, Qt::ShiftModifier);
    }) << 1;
    // Select-all would highlight three devices; the selection stays on row 0.
    QTest::addRow("Ctrl+A") << 0 << Gesture(+[](ListGestures& g) {
        g.key(Qt::Key_A, Qt::ControlModifier);
    }) << 0;

    // The keyboard moves the selection, and the panel with it.
    QTest::addRow("Down") << 0 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_Down); }) << 1;
    // Up on the first row has nowhere to go and leaves row 0 selected.
    QTest::addRow("Up at the top")
        << 0 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_Up); }) << 0;
    QTest::addRow("End") << 0 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_End); }) << 2;
    QTest::addRow("Home") << 2 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_Home); }) << 0;
    // With three rows a page down reaches the last one, row 2, and page up from row 2 reaches row
    // 0.
    QTest::addRow("Page Down") << 0 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_PageDown); })
                               << 2;
    QTest::addRow("Page Up") << 2 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_PageUp); }) << 0;
    // With nothing selected, Down selects the first row.
    QTest::addRow("Down with nothing selected")
        << -1 << Gesture(+[](ListGestures& g) { g.key(Qt::Key_Down); }) << 0;
    QTest::addRow("type-ahead") << 0 << Gesture(+[](ListGestures& g) {
        g.type(QStringLiteral("127.0.0.5"));
    }) << 2;
}

void DeviceListTest::anyInput_keepsSelectionHighlightAndPanelOnOneDevice()
{
    QFETCH(int, startRow);
    QFETCH(Gesture, input);
    QFETCH(int, expectedRow);

    announceThree(*f);
    if (startRow >= 0)
        f->clickRow(startRow);
    // Checks the starting state first, so a failure after the gesture can only come from the
    // gesture.
    verifyOneDevice(*f->form, startRow);
    // Focus is needed for the key gestures to reach the view.
    child<DeviceListView>(*f->form, "list")->setFocus();
    ListGestures gestures(child<DeviceListView>(*f->form, "list"));
    input(gestures);
    verifyOneDevice(*f->form, expectedRow);
    // No gesture in the table opens the pop-over, not even the info-button ones that don't form a
    // click.
    QVERIFY(!child<InfoPopover>(*f->form, "MultiView1")->isVisible());

    // What the user types next lands in the device on screen, and in no other.
    if (expectedRow >= 0) {
        child<QLineEdit>(*f->form, "e_w_ssid")->setText(QStringLiteral("Edited"));
        // Checks every record: the edited one reads "Edited", the other two keep their announced
        // SSIDs.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(QString::fromStdString(f->servers.at(row).w_ssid),
                     row == expectedRow ? QStringLiteral("Edited") : kThreeSsids[row]);
    }
}

void DeviceListTest::rightClick_opensTheMenuAnywhereAndSelectsNothing_data()
{
    QTest::addColumn<bool>("onARow");
    QTest::addRow("on a row") << true;
    QTest::addRow("in the empty part") << false;
}

void DeviceListTest::rightClick_opensTheMenuAnywhereAndSelectsNothing()
{
    QFETCH(bool, onARow);
    announceThree(*f);
    f->clickRow(0);
    ListGestures gestures(child<DeviceListView>(*f->form, "list"));
    // Returns the menu that opened, or null if none did.
    QMenu* menu = gestures.rightClick(onARow ? gestures.caption(2) : gestures.emptyPart());
    QVERIFY(menu != nullptr);
    // The menu shown is the form's own "PopupMenu1", whichever part of the list was clicked.
    QCOMPARE(menu, child<QMenu>(*f->form, "PopupMenu1"));
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Clear list"));
    verifyOneDevice(*f->form, 0); // while the menu is open, too
    QTest::keyClick(menu, Qt::Key_Escape);
    // The menu hides asynchronously after Escape, so the check polls until it is gone.
    QTRY_VERIFY(!menu->isVisible());
    verifyOneDevice(*f->form, 0);
}

void DeviceListTest::caption_startsThreePixelsFromTheRowsEdge()
{
    const auto peer = f->device("127.0.0.3");
    f->announce(*peer, announcement("QUORIX"));
    QTest::qWait(60); // past the repaint hold of a rebuild
    const QImage shot = child<DeviceListView>(*f->form, "list")->viewport()->grab().toImage();
    const QRect row =
        child<DeviceListView>(*f->form, "list")
            ->visualRect(child<DeviceListView>(*f->form, "list")->model()->index(0, 0));
    // The first column with dark ink: the caption's first glyph, whose own bearing is a pixel
    // or two at most.
    int firstInk = -1;
    // Scans columns from one pixel past the row's edge up to 19 pixels in, skipping two pixels at
    // the top and bottom of the row; a grey level under 128 is ink.
    for (int x = row.left() + 1; x < row.left() + 20 && firstInk < 0; ++x)
        for (int y = row.top() + 2; y < row.bottom() - 2; ++y)
            if (qGray(shot.pixel(x, y)) < 128) {
                // Measured from the row's left edge: an offset of 3 is where the caption starts,
                // and up to 5 allows for the glyph's bearing.
                firstInk = x - row.left();
                break;
            }
    // On failure the message shows the offset found, with -1 meaning no ink was found at all.
    QVERIFY2(firstInk >= 3 && firstInk <= 5, qPrintable(QString::number(firstInk)));
}

void DeviceListTest::accessibility_exposesTheRowsOnly()
{
    announceThree(*f);
    f->clickRow(1);
    // Asks Qt's accessibility layer, as a screen reader would, rather than the model.
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(child<DeviceListView>(*f->form, "list"));
    QVERIFY(list != nullptr);
    QCOMPARE(list->role(), QAccessible::List);
    // One item per device, named by its caption; no header cells or numbers beside them.
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        QCOMPARE(child->role(), QAccessible::ListItem);
        // Exactly row 1, the clicked one, reports itself selected.
        QCOMPARE(child->state().selected, i == 1);
        items << child->text(QAccessible::Name);
    }
    QCOMPARE(items,
             (QStringList{"127.0.0.3 (QUORIX)", "127.0.0.4 (QUORIX)", "127.0.0.5 (QUORIX)"}));
}

void DeviceListTest::newDevice_dropsSelectionBlanksPanelKeepsEdits()
{
    const auto a = f->device("127.0.0.4");
    f->announce(*a, announcement("QUORIX"));
    f->clickRow(0);
    // Typed keys append, so the announced SSID "Office" becomes "Office-edited", and the record
    // takes it at once.
    QTest::keyClicks(child<QLineEdit>(*f->form, "e_w_ssid"), QStringLiteral("-edited"));
    const std::string edited = f->servers.at(0).w_ssid;
    QCOMPARE(edited, std::string("Office-edited"));

    const auto b = f->device("127.0.0.3");
    f->announce(*b, announcement("QUORIX"));
    TForm1& w = *f->form;
    // The new device sorts before the selected one and shifts it to row 1, so the selection is
    // dropped rather than left pointing at another device.
    QCOMPARE(w.selectedPosition(), -1);
    QCOMPARE(fillOf(w, 0), white);
    // The blanked panel shows defaults: empty SSID, Wi-Fi DHCP on, Ethernet DHCP off, first
    // encryption entry.
    QVERIFY(child<QLineEdit>(w, "e_w_ssid")->text().isEmpty());
    QVERIFY(!child<Switch>(w, "s_w_ap")->isChecked());
    QVERIFY(child<Switch>(w, "s_w_dhcp")->isChecked());
    QVERIFY(!child<Switch>(w, "s_eth_dhcp")->isChecked());
    QCOMPARE(child<QComboBox>(w, "cb_w_enc")->currentIndex(), 0);
    QCOMPARE(f->servers.at(1).w_ssid, edited); // blanking the panel touched no record

    f->clickRow(1);
    // Selecting the shifted device again brings back its edit, so dropping the selection lost
    // nothing.
    QCOMPARE(child<QLineEdit>(w, "e_w_ssid")->text(), QStringLiteral("Office-edited"));
}

void DeviceListTest::infoButton_opensPopoverForItsOwnRow()
{
    const auto a = f->device("127.0.0.3");
    const auto b = f->device("127.0.0.4");
    // After the prefix these fields become the pop-over's values, in order: model, identifier,
    // firmware, build, user.
    f->announce(*a, "im_QUORIX;QUORIX;TVX-7;2.4.1;1187;admin;no;;;;;;;;;;;;");
    f->announce(*b, "im_QUORIX;ROUTER;RTR-9;1.0;12;ops;no;;;;;;;;;;;;");
    // Row 0 is selected so the pop-over's row can be told apart from the selection.
    f->clickRow(0);

    DeviceListView* view = child<DeviceListView>(*f->form, "list");
    const QRect button = view->infoButtonRect(view->model()->index(1, 0));
    // The pointer is moved onto the button before clicking, as a real pointer would arrive there.
    QTest::mouseMove(view->viewport(), button.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    InfoPopover* popover = child<InfoPopover>(*f->form, "MultiView1");
    QTRY_VERIFY(popover->isVisible());
    // The pop-over is for row 1, the button's row, not row 0, the selected one.
    QCOMPARE(f->form->infoIndex(), 1);
    QCOMPARE(popover->size(), QSize(208, 150));
    QCOMPARE(child<QLabel>(*popover, "label_info")->text(), QStringLiteral("Device info."));
    // What found the device, under the caption: here the loopback interface it answered on.
    QCOMPARE(child<QLabel>(*popover, "l_info_found_by")->text(), QStringLiteral("Found on lo"));
    QVERIFY(child<QLabel>(*popover, "l_info_found_by")->isVisible());

    const QStringList labels = {"Model", "Indentifier", "Firmware ver.", "Build number", "User"};
    // The second announcement's fields in order: ROUTER, RTR-9, 1.0, 12, ops.
    const QStringList values = {"ROUTER", "RTR-9", "1.0", "12", "ops"};
    QAbstractItemModel* grid = child<QTableView>(*popover, "grid_info")->model();
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(grid->index(row, 0).data().toString(), labels[row]);
        QCOMPARE(grid->index(row, 1).data().toString(), values[row]);
    }
    // Closed so the pop-over doesn't stay open past the test.
    popover->close();
}

void DeviceListTest::infoButton_doesNotSelectTheRow()
{
    const auto a = f->device("127.0.0.3");
    f->announce(*a, announcement("QUORIX"));
    DeviceListView* view = child<DeviceListView>(*f->form, "list");
    const QRect button = view->infoButtonRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    QTRY_VERIFY(child<InfoPopover>(*f->form, "MultiView1")->isVisible());
    // Opening the pop-over leaves the selection empty and the row in its unselected white.
    QCOMPARE(f->form->selectedPosition(), -1);
    QCOMPARE(fillOf(*f->form, 0), white);
    child<InfoPopover>(*f->form, "MultiView1")->close();
}

void DeviceListTest::infoButton_opensOnAClickNotOnAPress()
{
    const auto a = f->device("127.0.0.3");
    f->announce(*a, announcement("QUORIX"));
    ListGestures gestures(child<DeviceListView>(*f->form, "list"));
    InfoPopover* popover = child<InfoPopover>(*f->form, "MultiView1");

    gestures.press(Qt::LeftButton, gestures.infoButton(0));
    QTest::qWait(20);
    QVERIFY(!popover->isVisible());
    // A press on the button released on the caption is no click, so the pop-over must stay shut.
    gestures.release(Qt::LeftButton, gestures.caption(0)); // released away from it: no click
    QTest::qWait(20);
    QVERIFY(!popover->isVisible());

    gestures.press(Qt::LeftButton, gestures.infoButton(0));
    gestures.release(Qt::LeftButton, gestures.infoButton(0));
    // Press and release on the button is a click; the pop-over opens only then.
    QTRY_VERIFY(popover->isVisible());
    QCOMPARE(f->form->selectedPosition(), -1);
    popover->close();
}

void DeviceListTest::clearList_forgetsDevicesAndPopoverShowsNothing()
{
    const auto a = f->device("127.0.0.3");
    const auto b = f->device("127.0.0.4");
    f->announce(*a, announcement("QUORIX"));
    f->announce(*b, announcement("QUORIX"));
    // Sets the pop-over's row to 1 before the list is cleared.
    f->form->infoButtonMouseEnter(1);
    f->clickRow(1);

    // "MenuItem1" is the menu's "Clear list" action; triggering it empties the registry and the
    // list.
    child<QAction>(*f->form, "MenuItem1")->trigger();
    QCOMPARE(f->servers.count(), 0);
    QCOMPARE(f->form->listModel()->rowCount(), 0);
    QCOMPARE(f->form->selectedPosition(), -1);
    QVERIFY(child<QLineEdit>(*f->form, "e_w_ssid")->text().isEmpty());
    // The pop-over's row index is kept but names no device, so the grid shows its labels with
    // empty values.
    QCOMPARE(f->form->infoIndex(), 1); // kept, and no longer a position in the list
    QAbstractItemModel* grid = child<QTableView>(*f->form, "grid_info")->model();
    QCOMPARE(grid->index(0, 0).data().toString(), QStringLiteral("Model"));
    QCOMPARE(grid->index(0, 1).data().toString(), QString());

    // Re-announced in reverse order after the clear: both are listed again, in address order, so
    // the clear forgot them as already seen.
    f->announce(*b, announcement("QUORIX"));
    f->announce(*a, announcement("QUORIX"));
    QCOMPARE(listCaptions(*f->form), (QStringList{"127.0.0.3 (QUORIX)", "127.0.0.4 (QUORIX)"}));
}

void DeviceListTest::rowsBeyondTheThousandth_findTheirOwnDevice()
{
    for (int i = 0; i < 1003; ++i) {
        const std::string ip = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        // Added straight to the registry and listed by one updateList call below, without sending
        // 1003 datagrams.
        f->servers.add_announcement(ip, "im_QUORIX;M" + std::to_string(i) + ";;;;;;;;;;;;;;;;;");
    }
    f->form->updateList();
    DeviceListView* view = child<DeviceListView>(*f->form, "list");
    const QModelIndex row1002 = view->model()->index(1002, 0);
    // Scrolled into view, so the button's rectangle lies within the viewport and the click reaches
    // it.
    view->scrollTo(row1002);
    const QRect button = view->infoButtonRect(row1002);
    QTest::mouseMove(view->viewport(), button.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    QTRY_VERIFY(child<InfoPopover>(*f->form, "MultiView1")->isVisible());
    QCOMPARE(f->form->infoIndex(), 1002);
    // The pop-over shows M1002, the model of the device at that row, not of another.
    QCOMPARE(child<QTableView>(*f->form, "grid_info")->model()->index(0, 1).data().toString(),
             QStringLiteral("M1002"));
    child<InfoPopover>(*f->form, "MultiView1")->close();
}

void DeviceListTest::dispatch_ignoresNoiseAndOversizeDatagrams()
{
    const auto a = f->device("127.0.0.3");
    // None of these four datagrams is an announcement the list accepts: the search request itself,
    // an empty datagram, an upper-case prefix, and a 9000-byte announcement padded with spaces.
    a->sendTo("find_QUORIX", kToolAddress, f->port);
    a->sendTo("", kToolAddress, f->port);
    a->sendTo("IM_QUORIX;QUORIX;;;;;;;;;;;;;;;;;", kToolAddress, f->port);
    std::string huge = announcement("QUORIX");
    huge.resize(9000, ' ');
    a->sendTo(huge, kToolAddress, f->port);
    // The last datagram proves the earlier ones have been handled.
    const auto b = f->device("127.0.0.4");
    f->announce(*b, announcement("QUORIX"));
    // Only the later, valid announcement is listed.
    QCOMPARE(listCaptions(*f->form), QStringList{"127.0.0.4 (QUORIX)"});
}

// Creates the application object and runs every private slot of DeviceListTest as a test, with
// init and cleanup around each.
QTEST_MAIN(DeviceListTest)
#include "tst_device_list.moc"
