// The list's additions for sites with many devices, on the real window: the filter opened with
// Ctrl+F, the menu's copy and export commands, the mark of two devices on one address and the
// hint of an empty list. The list's own rules (click loads, new device blanks, "Clear list"
// empties, address order) are checked again on the filtered view.

#include "app/device_list_model.h"
#include "app/file_chooser.h"
#include "csv_reader.h"
#include "dialog_recorder.h"
#include "form_fixture.h"
#include "list_gestures.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// Describes one device: its announcement text and its list caption are both built from these
// fields.
struct Listed {
    const char* address;
    const char* model;
    const char* identifier;
    const char* firmware;
    const char* ssid;
};

// Each device differs from the others in every searched field.
const Listed kDevices[] = {
    {"127.0.0.4", "QUORIX", "TVX-AAA1", "2.4.1", "Alpha"},
    {"127.0.0.5", "NOVA", "TVX-BBB2", "3.0.0", "Bravo"},
    {"127.0.0.6", "QUORIX-E", "TVX-CCC3", "2.5.9", "Charlie"},
};

// The fields after the model line up with the export's columns from "model" onward. secret123 sits
// in a place that has no export column, which is why the export test checks that it is absent.
std::string announcementOf(const Listed& d)
{
    return std::string("im_QUORIX;") + d.model + ";" + d.identifier + ";" + d.firmware +
           ";1187;admin;no;" + d.ssid + ";wpa;secret123;yes;;;;yes;10.0.0.2;255.0.0.0;10.0.0.1;";
}

void announceAll(FormFixture& f)
{
    // kDevices is in address order, so after this call view row i shows kDevices[i].
    for (const Listed& d : kDevices)
        f.announce(*f.device(d.address), announcementOf(d));
}

DeviceListView* listOf(const TForm1& form)
{
    // Finds the list by its object name among the form's children.
    return child<DeviceListView>(form, "list");
}

QString captionOf(const Listed& d)
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(d.address), QLatin1String(d.model));
}

void typeFilter(TForm1& form, const QString& text)
{
    // Ctrl+F is sent to the list itself. The filter field only becomes visible afterwards, which
    // is why the next check is QTRY_VERIFY and not a plain check.
    QTest::keyClick(listOf(form), Qt::Key_F, Qt::ControlModifier);
    auto* field = child<QLineEdit>(form, "e_filter");
    QTRY_VERIFY(field->isVisible());
    QTest::keyClicks(field, text);
}

// One of the listed devices, or none, is selected, highlighted and in the panel.
void verifyOneDevice(const TForm1& form, int position)
{
    // With no device, the panel's SSID is expected to be empty.
    testing::verifyOneDevice(
        form, position, position < 0 ? QString() : QString::fromLatin1(kDevices[position].ssid));
}

void chooseFromMenu(TForm1& form, QPoint at, const char* item)
{
    ListGestures gestures(listOf(form));
    // On failure, QVERIFY and QTRY_VERIFY return only from this helper, not from the calling test,
    // so the caller continues.
    QMenu* menu = gestures.rightClick(at);
    QVERIFY(menu != nullptr);
    QTRY_VERIFY(menu->isVisible());
    // Clicks the centre of the named action's area inside the open menu, which is the way a user
    // chooses it.
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(child<QAction>(form, item)).center());
    QTRY_VERIFY(!menu->isVisible());
}

// Answers the file chooser with a path for as long as it lives.
class ChosenPath {
public:
    explicit ChosenPath(QString path)
    {
        // The hook answers every save-file request with the same path and ignores both arguments.
        // The hook that was set before is kept so the destructor can put it back.
        previous_ = setSaveFileHook([path](const QString&, const QString&) { return path; });
    }
    ~ChosenPath() { setSaveFileHook(previous_); }
    // Copying is deleted so that the earlier hook is restored exactly once.
    ChosenPath(const ChosenPath&) = delete;
    ChosenPath& operator=(const ChosenPath&) = delete;

private:
    SaveFileHook previous_;
};

} // namespace

class ListAdditionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void atStart_filterAndHintHiddenListAsLaidOut();
    void filter_narrowsToMatchingFields_data();
    void filter_narrowsToMatchingFields();
    void filterEscape_clearsClosesAndGivesTheListItsPlaceBack();
    void typeAhead_stillSelectsByCaption();
    void downInFilter_movesToTheNarrowedRows();
    void filteredClick_loadsThatDevice();
    void filterHidingSelection_dropsSelectionAndBlanksPanel();
    void filterKeepingSelection_keepsItOnOneDevice();
    void filteredNewDevice_dropsSelectionBlanksPanelInAddressOrder();
    void filteredRemovalsAndArrivals_keepTheNarrowedRowsInOrder();
    void filteredInfoButton_showsThatDevice();
    void filterChangedUnderThePointer_infoButtonShowsTheClickedRow();
    void filteredClearList_emptiesEverything();
    void menu_keepsClearListFirstAndShowsShortcuts();
    void menuBelowTheRows_offersNoCopyButExport();
    void menuCopyAddress_copiesTheRowUnderThePointer();
    void menuCopyDetails_copiesOneTabSeparatedLine();
    void menuCopy_listChangedWhileOpen_copiesTheDevicePointedAt_data();
    void menuCopy_listChangedWhileOpen_copiesTheDevicePointedAt();
    void keyboardCopy_copiesTheSelectedRow();
    void export_writesEveryDeviceWithoutPassword();
    void exportFailure_showsErrorAndLeavesNoFile();
    void secondIdentifierOnAddress_marksRowKeepsRecordAndSelection();
    void repeatedAnnouncement_rebuildsNothing();
    void clearList_clearsTheMarks();
    void unansweredSearch_showsHintThenFirstDeviceHidesIt();
    void unansweredTimerSearches_showHint();
    void answeredSearch_showsNoHint();
    void fullList_oneLineCountsTheDevicesLeftOut();

private:
    // A new fixture is built for each test in init() and dropped in cleanup(), so no state carries
    // over from one test to the next.
    std::unique_ptr<FormFixture> f;
};

void ListAdditionsTest::init()
{
    f = std::make_unique<FormFixture>();
    // The tester is parented to the form. It checks every change the list's model reports for the
    // whole test and is destroyed with the form.
    new QAbstractItemModelTester(listOf(*f->form)->model(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 f->form.get());
    f->form->show();
    f->form->activateWindow();
    // The keyboard tests need the window active before keys are sent.
    QVERIFY(QTest::qWaitForWindowActive(f->form.get()));
}

void ListAdditionsTest::cleanup()
{
    f->form->close();
    f.reset();
}

void ListAdditionsTest::atStart_filterAndHintHiddenListAsLaidOut()
{
    TForm1& w = *f->form;
    QVERIFY(!child<QLineEdit>(w, "e_filter")->isVisible());
    QVERIFY(!child<QLabel>(w, "l_no_answer")->isVisible());
    // The list fills its region below the search band, as laid out.
    QCOMPARE(listOf(w)->geometry(), QRect(0, 51, 989 - 370, 607 - 49 - 51));
    QCOMPARE(child<QLineEdit>(w, "e_filter")->accessibleName(), QStringLiteral("Filter devices"));
    QCOMPARE(child<QLabel>(w, "l_no_answer")->accessibleName(),
             QStringLiteral("Why no device answered"));
}

void ListAdditionsTest::filter_narrowsToMatchingFields_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QString a = captionOf(kDevices[0]), b = captionOf(kDevices[1]),
                  c = captionOf(kDevices[2]);
    QTest::addRow("by address") << "0.0.5" << QStringList{b};
    // Lower-case "quorix" still matches both QUORIX and QUORIX-E.
    QTest::addRow("by model, any case") << "quorix" << QStringList{a, c};
    QTest::addRow("by identifier") << "CCC" << QStringList{c};
    QTest::addRow("by firmware") << "3.0" << QStringList{b};
    QTest::addRow("common to all") << "127.0" << QStringList{a, b, c};
    // "Bravo" appears only in the second device's SSID, so no row matches.
    QTest::addRow("SSID is not searched") << "Bravo" << QStringList{};
    QTest::addRow("nothing matches") << "zz" << QStringList{};
}

void ListAdditionsTest::filter_narrowsToMatchingFields()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    announceAll(*f);
    typeFilter(*f->form, typed);
    QCOMPARE(listCaptions(*f->form), shown);
    // The registry still holds every device.
    QCOMPARE(f->servers.count(), 3);
}

void ListAdditionsTest::filterEscape_clearsClosesAndGivesTheListItsPlaceBack()
{
    announceAll(*f);
    TForm1& w = *f->form;
    const QRect laidOut = listOf(w)->geometry();
    typeFilter(w, QStringLiteral("NOVA"));
    auto* field = child<QLineEdit>(w, "e_filter");
    QVERIFY(field->hasFocus());
    // While the filter is open, the list starts below the field.
    QVERIFY(listOf(w)->geometry().top() >= field->geometry().bottom());
    QCOMPARE(listCaptions(w).size(), 1);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QVERIFY(field->text().isEmpty());
    QCOMPARE(listOf(w)->geometry(), laidOut);
    QCOMPARE(listCaptions(w).size(), 3);
    // After Escape, focus goes back to the list.
    QVERIFY(listOf(w)->hasFocus());
}

void ListAdditionsTest::typeAhead_stillSelectsByCaption()
{
    announceAll(*f);
    listOf(*f->form)->setFocus();
    // Type-ahead matches the full caption's leading text, so it selects the third device.
    ListGestures(listOf(*f->form)).type(QStringLiteral("127.0.0.6"));
    verifyOneDevice(*f->form, 2);
}

void ListAdditionsTest::downInFilter_movesToTheNarrowedRows()
{
    announceAll(*f);
    typeFilter(*f->form, QStringLiteral("CCC"));
    // Down in the field moves focus into the list but does not select anything yet.
    QTest::keyClick(child<QLineEdit>(*f->form, "e_filter"), Qt::Key_Down);
    QVERIFY(listOf(*f->form)->hasFocus());
    // The filter stays open, and the first arrow in the list selects its one row.
    QVERIFY(child<QLineEdit>(*f->form, "e_filter")->isVisible());
    QTest::keyClick(listOf(*f->form), Qt::Key_Down);
    verifyOneDevice(*f->form, 2);
}

void ListAdditionsTest::filteredClick_loadsThatDevice()
{
    announceAll(*f);
    typeFilter(*f->form, QStringLiteral("QUORIX"));
    // View row 1 is the third device.
    f->clickRow(1);
    verifyOneDevice(*f->form, 2);
    // View row 0 is the first device.
    f->clickRow(0);
    verifyOneDevice(*f->form, 0);
}

void ListAdditionsTest::filterHidingSelection_dropsSelectionAndBlanksPanel()
{
    announceAll(*f);
    // NOVA is selected, and the QUORIX filter then hides it.
    f->clickRow(1);
    verifyOneDevice(*f->form, 1);
    typeFilter(*f->form, QStringLiteral("QUORIX"));
    verifyOneDevice(*f->form, -1);
    // Nothing highlighted in the view either.
    for (int row = 0; row < 2; ++row)
        QVERIFY(listOf(*f->form)->model()->index(row, 0).data(Qt::BackgroundRole) !=
                QVariant(DeviceListModel::kHighlightFill));
}

void ListAdditionsTest::filterKeepingSelection_keepsItOnOneDevice()
{
    announceAll(*f);
    // The third device is selected, and CCC leaves it as the only row, row 0.
    f->clickRow(2);
    typeFilter(*f->form, QStringLiteral("CCC"));
    verifyOneDevice(*f->form, 2);
    QCOMPARE(listOf(*f->form)->model()->index(0, 0).data(Qt::BackgroundRole),
             QVariant(DeviceListModel::kHighlightFill));
}

void ListAdditionsTest::filteredNewDevice_dropsSelectionBlanksPanelInAddressOrder()
{
    announceAll(*f);
    typeFilter(*f->form, QStringLiteral("QUORIX"));
    f->clickRow(1);
    verifyOneDevice(*f->form, 2);
    const Listed lower{"127.0.0.3", "QUORIX", "TVX-DDD4", "2.4.1", "Delta"};
    const Listed higher{"127.0.0.9", "QUORIX", "TVX-EEE5", "2.4.1", "Echo"};
    // The higher address is announced first, so the order checked below comes from the addresses
    // and not from arrival.
    f->announce(*f->device(higher.address), announcementOf(higher));
    f->announce(*f->device(lower.address), announcementOf(lower));
    // Each new device clears the selection, even though the filter still shows the device that was
    // selected.
    QCOMPARE(f->form->selectedPosition(), -1);
    QCOMPARE(f->form->listModel()->highlighted(), -1);
    QVERIFY(child<QLineEdit>(*f->form, "e_w_ssid")->text().isEmpty());
    QCOMPARE(listCaptions(*f->form), (QStringList{captionOf(lower), captionOf(kDevices[0]),
                                                  captionOf(kDevices[2]), captionOf(higher)}));
}

void ListAdditionsTest::filteredRemovalsAndArrivals_keepTheNarrowedRowsInOrder()
{
    announceAll(*f);
    typeFilter(*f->form, QStringLiteral("QUORIX"));
    const QStringList quorixOnly = {captionOf(kDevices[0]), captionOf(kDevices[2])};
    QCOMPARE(listCaptions(*f->form), quorixOnly);
    // A saved device leaves the list: hidden by the filter, then shown.
    f->session.removeDevice(kDevices[1].address);
    QCOMPARE(listCaptions(*f->form), quorixOnly);
    f->session.removeDevice(kDevices[0].address);
    QCOMPARE(listCaptions(*f->form), QStringList{captionOf(kDevices[2])});
    // Newcomers before and after, one the filter hides.
    const Listed hidden{"127.0.0.3", "NOVA", "TVX-DDD4", "3.0.0", "Delta"};
    const Listed shown{"127.0.0.9", "QUORIX", "TVX-EEE5", "2.4.1", "Echo"};
    // The NOVA newcomer has the lowest address but stays hidden while the filter is set to QUORIX.
    f->announce(*f->device(hidden.address), announcementOf(hidden));
    f->announce(*f->device(shown.address), announcementOf(shown));
    QCOMPARE(listCaptions(*f->form), (QStringList{captionOf(kDevices[2]), captionOf(shown)}));
    // A click still loads the device the row shows.
    f->clickRow(1);
    QCOMPARE(f->form->selectedPosition(), 2);
    QCOMPARE(child<QLineEdit>(*f->form, "e_w_ssid")->text(), QStringLiteral("Echo"));
    auto* field = child<QLineEdit>(*f->form, "e_filter");
    // The click gives the field focus, so the Escape that follows reaches it.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(listCaptions(*f->form),
             (QStringList{captionOf(hidden), captionOf(kDevices[2]), captionOf(shown)}));
    // Closing the filter keeps the selection on the same device.
    QCOMPARE(f->form->selectedPosition(), 2);
}

void ListAdditionsTest::filteredInfoButton_showsThatDevice()
{
    announceAll(*f);
    // Only NOVA's firmware, 3.0.0, contains "3.0".
    typeFilter(*f->form, QStringLiteral("3.0"));
    // The info button of view row 0 reports full-list position 1, and opening it selects nothing.
    f->user().openPopover(0);
    QCOMPARE(f->form->infoIndex(), 1);
    auto* grid = child<QTableView>(*f->form, "grid_info");
    // QTRY is used because the grid may fill after the popover opens.
    QTRY_COMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("TVX-BBB2"));
    QCOMPARE(f->form->selectedPosition(), -1);
}

void ListAdditionsTest::filterChangedUnderThePointer_infoButtonShowsTheClickedRow()
{
    announceAll(*f);
    ListGestures gestures(listOf(*f->form));
    // Hovering over row 0's info button sets infoIndex to the first device.
    QTest::mouseMove(listOf(*f->form)->viewport(), gestures.infoButton(0));
    QCOMPARE(f->form->infoIndex(), 0);
    // The filter moves another device under the pointer, which does not move.
    typeFilter(*f->form, QStringLiteral("3.0"));
    // The pointer has not moved, but the click takes the row that is under it now, not the one
    // that was hovered.
    gestures.click(Qt::LeftButton, gestures.infoButton(0));
    QCOMPARE(f->form->infoIndex(), 1);
    auto* grid = child<QTableView>(*f->form, "grid_info");
    QTRY_COMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("TVX-BBB2"));
}

void ListAdditionsTest::filteredClearList_emptiesEverything()
{
    announceAll(*f);
    typeFilter(*f->form, QStringLiteral("QUORIX"));
    f->clickRow(0);
    // Clearing while filtered still removes every device from the registry, hidden ones included.
    f->user().clearList();
    QCOMPARE(f->servers.count(), 0);
    QVERIFY(listCaptions(*f->form).isEmpty());
    verifyOneDevice(*f->form, -1);
}

void ListAdditionsTest::menu_keepsClearListFirstAndShowsShortcuts()
{
    // The menu is looked up by object name and its actions are read without opening it.
    auto* menu = child<QMenu>(*f->form, "PopupMenu1");
    QStringList texts;
    QStringList keys;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        keys << action->shortcut().toString();
        QVERIFY(!action->text().isEmpty()); // its text is its accessible name
    }
    QCOMPARE(texts,
             (QStringList{"Clear list", "Copy address", "Copy device details", "Export list...",
                          "Configure Wi-Fi on several devices...", "Search another network..."}));
    // An action with no shortcut gives an empty string, so this list stays aligned with the texts.
    QCOMPARE(keys, (QStringList{"", "Ctrl+C", "Ctrl+Shift+C", "Ctrl+E", "", ""}));
}

void ListAdditionsTest::menuBelowTheRows_offersNoCopyButExport()
{
    announceAll(*f);
    ListGestures gestures(listOf(*f->form));
    // Below the last row the copy items, MenuItem2 and MenuItem3, are disabled, while export,
    // MenuItem4, stays enabled.
    QMenu* menu = gestures.rightClick(gestures.emptyPart());
    QVERIFY(menu != nullptr);
    QVERIFY(!child<QAction>(*f->form, "MenuItem2")->isEnabled());
    QVERIFY(!child<QAction>(*f->form, "MenuItem3")->isEnabled());
    QVERIFY(child<QAction>(*f->form, "MenuItem4")->isEnabled());
    // The menu is closed before the next right-click opens it again.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // On a row they are offered again.
    menu = gestures.rightClick(gestures.caption(0));
    QVERIFY(menu != nullptr);
    QVERIFY(child<QAction>(*f->form, "MenuItem2")->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
}

void ListAdditionsTest::menuCopyAddress_copiesTheRowUnderThePointer()
{
    announceAll(*f);
    f->clickRow(0);
    // Clearing the clipboard first means text left over from earlier cannot pass the check.
    QGuiApplication::clipboard()->clear();
    ListGestures gestures(listOf(*f->form));
    // Row 0 is selected, but the right-click is on row 1, and row 1's address is the one copied.
    chooseFromMenu(*f->form, gestures.caption(1), "MenuItem2");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.5"));
    // The menu selects nothing.
    verifyOneDevice(*f->form, 0);
}

void ListAdditionsTest::menuCopyDetails_copiesOneTabSeparatedLine()
{
    announceAll(*f);
    typeFilter(*f->form, QStringLiteral("CCC"));
    ListGestures gestures(listOf(*f->form));
    chooseFromMenu(*f->form, gestures.caption(0), "MenuItem3");
    // The details are six fields joined by tabs: address, model, identifier, firmware, build and
    // user. They include no SSID and no password.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("127.0.0.6\tQUORIX-E\tTVX-CCC3\t2.5.9\t1187\tadmin"));
}

void ListAdditionsTest::menuCopy_listChangedWhileOpen_copiesTheDevicePointedAt_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("copied");
    QTest::addRow("Copy address") << "MenuItem2"
                                  << "127.0.0.5";
    QTest::addRow("Copy device details") << "MenuItem3"
                                         << "127.0.0.5\tNOVA\tTVX-BBB2\t3.0.0\t1187\tadmin";
}

void ListAdditionsTest::menuCopy_listChangedWhileOpen_copiesTheDevicePointedAt()
{
    QFETCH(QString, item);
    QFETCH(QString, copied);
    announceAll(*f);
    QGuiApplication::clipboard()->clear();
    ListGestures gestures(listOf(*f->form));
    // The menu opens on row 1, which is 127.0.0.5.
    QMenu* menu = gestures.rightClick(gestures.caption(1));
    QVERIFY(menu != nullptr);
    // While the menu is open a device with a lower address comes: row 1 is another one now.
    const Listed lower{"127.0.0.3", "QUORIX", "TVX-DDD4", "2.4.1", "Delta"};
    f->announce(*f->device(lower.address), announcementOf(lower));
    QVERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(child<QAction>(*f->form, item.toLatin1())).center());
    QTRY_VERIFY(!menu->isVisible());
    // The expected text is still .5, so the menu acts on the device it was opened on, not on
    // whatever row now lies under the pointer.
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void ListAdditionsTest::keyboardCopy_copiesTheSelectedRow()
{
    announceAll(*f);
    f->clickRow(2);
    QGuiApplication::clipboard()->clear();
    // With the third device selected, Ctrl+C copies its address and Ctrl+Shift+C copies its
    // details line.
    QTest::keyClick(listOf(*f->form), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.6"));
    QTest::keyClick(listOf(*f->form), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("127.0.0.6\tQUORIX-E\tTVX-CCC3\t2.5.9\t1187\tadmin"));
}

void ListAdditionsTest::export_writesEveryDeviceWithoutPassword()
{
    announceAll(*f);
    // A Latin-1 SSID with a comma: converted to UTF-8 and quoted on the way out.
    const Listed cafe{"127.0.0.8", "QUORIX", "TVX-FFF6", "2.4.1", "Caf\xE9, 2"};
    f->announce(*f->device(cafe.address), announcementOf(cafe));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    ChosenPath chosen(path);
    DialogRecorder dialogs;
    // NOVA is typed into the filter, yet rows 1 to 4 below hold all four devices.
    typeFilter(*f->form, QStringLiteral("NOVA")); // the filter narrows the view, not the export
    chooseFromMenu(*f->form, ListGestures(listOf(*f->form)).emptyPart(), "MenuItem4");
    // A successful export shows no dialog.
    QVERIFY(dialogs.shown.isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("secret123"));
    // The file begins with the UTF-8 byte order mark.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = readCsv(bytes);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0],
             (QStringList{"address", "model", "identifier", "firmware", "build", "user",
                          "access point", "SSID", "encryption", "Wi-Fi DHCP", "Wi-Fi address",
                          "Wi-Fi mask", "Wi-Fi gateway", "Ethernet DHCP", "Ethernet address",
                          "Ethernet mask", "Ethernet gateway", "Found by"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rows[i + 1], (QStringList{kDevices[i].address, kDevices[i].model,
                                           kDevices[i].identifier, kDevices[i].firmware, "1187",
                                           "admin", "no", kDevices[i].ssid, "wpa", "yes", "", "",
                                           "", "yes", "10.0.0.2", "255.0.0.0", "10.0.0.1", "lo"}));
    QCOMPARE(rows[4][7], QStringLiteral(u"Caf\u00E9, 2"));
    // Only the chosen file is left in the folder, with no other file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"site.csv"});
}

void ListAdditionsTest::exportFailure_showsErrorAndLeavesNoFile()
{
    announceAll(*f);
    QTemporaryDir dir;
    // A folder that cannot exist: its parent is a regular file (permissions do not stop root).
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile blocker(notAFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path passes through a regular file, so it can never be created.
    const QString path = notAFolder + QStringLiteral("/site.csv");
    ChosenPath chosen(path);
    DialogRecorder dialogs;
    // Ctrl+E starts the export straight from the list, without the menu.
    QTest::keyClick(listOf(*f->form), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, DialogKind::Error);
    QVERIFY2(dialogs.shown[0].text.startsWith(
                 QStringLiteral("Could not export the list to %1: ").arg(path)),
             qPrintable(dialogs.shown[0].text));
    // The platform's reason follows the colon.
    QVERIFY(dialogs.shown[0].text.size() >
            QStringLiteral("Could not export the list to : ").size() + path.size());
    // The failed export leaves no new entry, and the blocking file is still empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"plain-file"});
    QCOMPARE(QFileInfo(notAFolder).size(), 0);
}

void ListAdditionsTest::secondIdentifierOnAddress_marksRowKeepsRecordAndSelection()
{
    announceAll(*f);
    f->clickRow(1);
    // The peer is the same address as the second device. The intruder copies that device and
    // changes only its identifier and SSID.
    const auto peer = f->device("127.0.0.5");
    Listed intruder = kDevices[1];
    // Markup in what a device sends is shown as the text it is, never rendered.
    intruder.identifier = "<b>TVX</b>-ZZZ9";
    intruder.ssid = "Intruder";
    // The intruder's text is sent directly, not through f.announce, since no new row appears. The
    // QTRY below waits until it has been handled.
    peer->sendTo(announcementOf(intruder), kToolAddress, f->port);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(listOf(*f->form));
    QVERIFY(list != nullptr);
    const QString warning = QStringLiteral(
        "Another device (identifier <b>TVX</b>-ZZZ9) also answers from this address");
    QTRY_COMPARE(list->child(1)->text(QAccessible::Description), warning);
    QTextDocument tooltip;
    // The tooltip is HTML. Its plain text equals the warning with the tags shown literally, which
    // means the identifier was escaped before being put in the tooltip.
    tooltip.setHtml(listOf(*f->form)->model()->index(1, 0).data(Qt::ToolTipRole).toString());
    QCOMPARE(tooltip.toPlainText(), warning);
    QVERIFY(list->child(0)->text(QAccessible::Description).isEmpty());
    QVERIFY(list->child(2)->text(QAccessible::Description).isEmpty());
    // First answer wins; the selection and the panel stay on it.
    QCOMPARE(f->servers.at(1).identifier, std::string("TVX-BBB2"));
    QCOMPARE(f->servers.count(), 3);
    verifyOneDevice(*f->form, 1);
}

void ListAdditionsTest::repeatedAnnouncement_rebuildsNothing()
{
    announceAll(*f);
    f->clickRow(0);
    // The spies are attached after the click, so the selection made by the click is not counted.
    QSignalSpy resets(f->form->listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(f->form->listModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(f->form->listModel(), &QAbstractItemModel::dataChanged);
    f->device(kDevices[0].address)->sendTo(announcementOf(kDevices[0]), kToolAddress, f->port);
    // Datagrams are handled in order: once the next device is listed the repeat was handled.
    const Listed next{"127.0.0.9", "QUORIX", "TVX-EEE5", "2.4.1", "Echo"};
    // A single insertion means the repeat added no row.
    f->announce(*f->device(next.address), announcementOf(next));
    QCOMPARE(inserts.size(), 1); // the new device's row only
    QCOMPARE(resets.size(), 0);
    // The highlight of the clicked row goes, as after every change of the list; nothing else.
    QCOMPARE(changes.size(), 1);
}

void ListAdditionsTest::clearList_clearsTheMarks()
{
    announceAll(*f);
    Listed intruder = kDevices[0];
    intruder.identifier = "TVX-ZZZ9";
    f->device(intruder.address)->sendTo(announcementOf(intruder), kToolAddress, f->port);
    // Waits until the second identifier has been recorded against the first device.
    QTRY_VERIFY(!f->servers.at(0).other_identifier.empty());
    f->user().clearList();
    // The same device comes back after the list is cleared. It must carry neither a tooltip nor
    // the conflict flag.
    f->announce(*f->device(kDevices[0].address), announcementOf(kDevices[0]));
    QVERIFY(listOf(*f->form)->model()->index(0, 0).data(Qt::ToolTipRole).isNull());
    QVERIFY(!listOf(*f->form)->model()->index(0, 0).data(DeviceListModel::ConflictRole).toBool());
}

void ListAdditionsTest::unansweredSearch_showsHintThenFirstDeviceHidesIt()
{
    FormFixture g(60000, 1, 200);
    g.form->show();
    auto* hint = child<QLabel>(*g.form, "l_no_answer");
    g.user().search();
    // The search's datagram reaches the capture socket.
    QVERIFY(g.broadcasts.receive().has_value());
    // The hint appears only after a delay, so it is not visible straight after the search. The
    // QTRY below waits for it.
    QVERIFY(!hint->isVisible()); // not before its time
    QTRY_VERIFY(hint->isVisible());
    QVERIFY(hint->text().contains(QStringLiteral("UDP port 12340")));
    QVERIFY(hint->text().contains(QStringLiteral("network segment")));
    QVERIFY(hint->text().contains(QStringLiteral(
        "Devices behind a router: use Search another network... in the list's menu.")));
    // In the tests the search goes to the capture address rather than out on interfaces.
    QVERIFY(hint->text().contains(QLatin1String(kBroadcastCapture)));
    // A screen reader gets the whole text too, not only the label's name.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(hint);
    QVERIFY(read != nullptr);
    QCOMPARE(read->text(QAccessible::Description), hint->text());
    // The first device that answers hides the hint.
    g.announce(*g.device(kDevices[0].address), announcementOf(kDevices[0]));
    QVERIFY(!hint->isVisible());
    g.form->close();
}

void ListAdditionsTest::unansweredTimerSearches_showHint()
{
    // Searches every 50 ms: each one must not start the wait anew.
    FormFixture g(50, 1, 300);
    g.form->show();
    auto* hint = child<QLabel>(*g.form, "l_no_answer");
    // A 3000 ms timeout is allowed because of the repeated searches.
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), 3000);
    g.form->close();
}

void ListAdditionsTest::answeredSearch_showsNoHint()
{
    FormFixture g(60000, 1, 100);
    g.form->show();
    g.user().search();
    g.announce(*g.device(kDevices[0].address), announcementOf(kDevices[0]));
    // Waits 300 ms, a period during which an unanswered search would have shown the hint, to be
    // sure it stays hidden.
    QTest::qWait(300);
    QVERIFY(!child<QLabel>(*g.form, "l_no_answer")->isVisible());
    // After "Clear list" an unanswered search explains the empty list again.
    g.user().clearList();
    g.user().search();
    QTRY_VERIFY(child<QLabel>(*g.form, "l_no_answer")->isVisible());
    g.form->close();
}

void ListAdditionsTest::fullList_oneLineCountsTheDevicesLeftOut()
{
    FormFixture g(60000, 1, 3000, 2);
    g.form->show();
    auto* line = child<QLabel>(*g.form, "l_list_full");
    const QRect laidOut = listOf(*g.form)->geometry();
    // The list here holds two rows, so the third device is left out.
    for (const Listed& d : kDevices)
        g.device(d.address)->sendTo(announcementOf(d), kToolAddress, g.port);
    // A device left out repeats itself on every search, and a malformed text counts as well.
    g.device(kDevices[2].address)->sendTo(announcementOf(kDevices[2]), kToolAddress, g.port);
    g.device("127.0.0.8")->sendTo("im_QUORIX", kToolAddress, g.port);
    // The repeat of the third device is not counted a second time. That device and the malformed
    // text make the 2.
    QTRY_COMPARE(line->text(), QStringLiteral("The list is full: 2 more devices were not listed"));
    QVERIFY(line->isVisible());
    QCOMPARE(g.user().captions(), (QStringList{captionOf(kDevices[0]), captionOf(kDevices[1])}));
    // The line takes the bottom of the list's place; the rows stay above it.
    QCOMPARE(listOf(*g.form)->geometry().bottom(), line->geometry().top() - 1);
    QCOMPARE(line->geometry().bottom(), laidOut.bottom());

    g.user().clearList();
    // Clearing hides the line and gives the list back its laid-out geometry.
    QVERIFY(!line->isVisible());
    QCOMPARE(listOf(*g.form)->geometry(), laidOut);
    g.form->close();
}

QTEST_MAIN(ListAdditionsTest)
#include "tst_list_additions.moc"
