// The device list's view on its own, over a plain model of many rows: where each row lies, what a
// key moves the selection to, and that a row coming, going or changing in a long list makes the
// view ask the model about the rows on screen only, never about every row.

#include "app/device_list_view.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QTest>

using namespace nimbrel;

namespace {

// The viewport is made exactly this many rows tall, so Page Up and Page Down move by one row less
// than this count (9 rows).
constexpr int kRowsOnScreen = 10;
constexpr int kWidth = 300;

// Rows named by their number; counts how often the view asks for an index or for data.
class CountingModel : public QAbstractListModel {
public:
    // Rows hold no data of their own: a row's text is its number. Only the count is stored.
    explicit CountingModel(int rows) : rows_(rows) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: only the invisible root has rows, and no row has children.
        return parent.isValid() ? 0 : rows_;
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // Counts every call, including the two that changeAt makes itself. Those two fall inside
        // the measured window of the long-list test, and the bound allows for them.
        ++indexCalls;
        return QAbstractListModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++dataCalls;
        // Every role is counted, not only the display role. Roles other than DisplayRole get an
        // invalid QVariant.
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }

    void insertAt(int row)
    {
        // The count changes only between begin and end, so an attached view sees the old count
        // before the signal and the new count after it.
        beginInsertRows({}, row, row);
        ++rows_;
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows({}, row, row);
        --rows_;
        endRemoveRows();
    }
    // Emits dataChanged for a single cell without changing anything, so the view only has to
    // repaint.
    void changeAt(int row) { Q_EMIT dataChanged(index(row, 0), index(row, 0)); }

    // Declared mutable because index() and data() are const overrides that still need to count.
    mutable int indexCalls = 0;
    mutable int dataCalls = 0;

private:
    int rows_;
};

// A view showing exactly kRowsOnScreen whole rows, its repaint hold over.
struct ShownView {
    explicit ShownView(int rows) : model(rows)
    {
        // The viewport is then exactly the size given, scroll bar or not.
        view.setFrameShape(QFrame::NoFrame);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setModel(&model);
        // The height is a whole number of rows, so the viewport shows exactly kRowsOnScreen rows
        // with no partial row at the bottom.
        view.resize(kWidth, kRowsOnScreen * DeviceListView::kRowHeight);
        view.show();
        settle();
    }
    void settle()
    {
        // Waits, within QTRY's timeout, until the view has re-enabled updates, then handles the
        // events still queued. Checks made after settle() see the view's layout as it stands after
        // the last change.
        QTRY_VERIFY(view.updatesEnabled());
        QCoreApplication::processEvents();
    }
    int selectedRow() const
    {
        const QModelIndexList rows = view.selectionModel()->selectedRows();
        // Returns -1 both when nothing is selected and when more than one row is selected.
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    CountingModel model;
    DeviceListView view;
};

} // namespace

class DeviceListViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void indexAt_findsTheRowUnderAPoint_data();
    void indexAt_findsTheRowUnderAPoint();
    void visualRect_followsTheScrollBar();
    void keys_moveTheSelectionAndShowIt_data();
    void keys_moveTheSelectionAndShowIt();
    void scrollRange_coversEveryRow();
    void changesInALongList_askOnlyAboutRowsOnScreen_data();
    void changesInALongList_askOnlyAboutRowsOnScreen();
};

void DeviceListViewTest::indexAt_findsTheRowUnderAPoint_data()
{
    QTest::addColumn<int>("scrolled"); // pixels the rows are scrolled up by
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("expectedRow"); // -1: none

    // The data below writes the row height as 48, so row r covers content y from 48*r to 48*r+47.
    QTest::addRow("first pixel") << 0 << QPoint(0, 0) << 0;
    QTest::addRow("last pixel of the first row") << 0 << QPoint(kWidth - 1, 47) << 0;
    QTest::addRow("first pixel of the second row") << 0 << QPoint(10, 48) << 1;
    QTest::addRow("left of the rows") << 0 << QPoint(-1, 10) << -1;
    QTest::addRow("right of the rows") << 0 << QPoint(kWidth, 10) << -1;
    QTest::addRow("above the rows") << 0 << QPoint(10, -1) << -1;
    // Scrolled by 100, viewport y 0 is content y 100, and 100/48 gives row 2 (rows 2 covers 96 to
    // 143).
    QTest::addRow("scrolled by part of a row") << 100 << QPoint(10, 0) << 2;
    // Viewport y 44 is content y 144, the first pixel of row 3.
    QTest::addRow("scrolled, the next row") << 100 << QPoint(10, 44) << 3;
    // This is the largest scroll, 4800 - 480 = 4320. Viewport y 479 is content y 4799, the last
    // pixel of row 99.
    QTest::addRow("last row") << 100 * 48 - 480 << QPoint(10, 479) << 99;
}

void DeviceListViewTest::indexAt_findsTheRowUnderAPoint()
{
    QFETCH(int, scrolled);
    QFETCH(QPoint, point);
    QFETCH(int, expectedRow);
    ShownView shown(100);
    // The scroll bar's value is taken as a pixel offset, which is what the expected rows in the
    // data assume.
    shown.view.verticalScrollBar()->setValue(scrolled);
    const QModelIndex index = shown.view.indexAt(point);
    QCOMPARE(index.isValid() ? index.row() : -1, expectedRow);
}

void DeviceListViewTest::visualRect_followsTheScrollBar()
{
    ShownView shown(3);
    QCOMPARE(shown.view.visualRect(shown.model.index(1, 0)), QRect(0, 48, kWidth, 48));
    // Three rows fill y 0 to 143, so y 144 lies just below the last row.
    QCOMPARE(shown.view.indexAt(QPoint(10, 3 * 48)), QModelIndex()); // below the last row
    QCOMPARE(shown.view.visualRect(QModelIndex()), QRect());
    // The list model's index() returns an invalid index for column 1, so this checks the
    // invalid-index case once more.
    QCOMPARE(shown.view.visualRect(shown.model.index(1, 1)), QRect()); // no such column

    ShownView many(100);
    many.view.verticalScrollBar()->setValue(100);
    // Row 3 starts at content y 144, which is viewport y 44 once the view is scrolled by 100.
    QCOMPARE(many.view.visualRect(many.model.index(3, 0)), QRect(0, 44, kWidth, 48));
    // The info button is the row's rightmost 48 by 48 square: x = 300 - 48 = 252, with the same
    // top as the row.
    QCOMPARE(many.view.infoButtonRect(many.model.index(3, 0)), QRect(kWidth - 48, 44, 48, 48));
}

void DeviceListViewTest::keys_moveTheSelectionAndShowIt_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedRow");

    QTest::addRow("Down") << 5 << int(Qt::Key_Down) << 6;
    QTest::addRow("Down on the last row") << 99 << int(Qt::Key_Down) << 99;
    QTest::addRow("Up") << 5 << int(Qt::Key_Up) << 4;
    QTest::addRow("Up on the first row") << 0 << int(Qt::Key_Up) << 0;
    // From row 0, Page Down goes to row 9, the last row fully shown on the first screen.
    QTest::addRow("Page Down: the last whole row of a screen")
        << 0 << int(Qt::Key_PageDown) << kRowsOnScreen - 1;
    // 95 + 9 would be 104, so the move stops at the last row, 99.
    QTest::addRow("Page Down near the end") << 95 << int(Qt::Key_PageDown) << 99;
    QTest::addRow("Page Up") << 50 << int(Qt::Key_PageUp) << 50 - (kRowsOnScreen - 1);
    // 5 - 9 is below zero, so the move stops at row 0.
    QTest::addRow("Page Up near the start") << 5 << int(Qt::Key_PageUp) << 0;
    QTest::addRow("End") << 5 << int(Qt::Key_End) << 99;
    QTest::addRow("Home") << 95 << int(Qt::Key_Home) << 0;
}

void DeviceListViewTest::keys_moveTheSelectionAndShowIt()
{
    QFETCH(int, startRow);
    QFETCH(int, key);
    QFETCH(int, expectedRow);
    ShownView shown(100);
    shown.view.setCurrentIndex(shown.model.index(startRow, 0));
    QCOMPARE(shown.selectedRow(), startRow);

    QTest::keyClick(&shown.view, Qt::Key(key));
    QCOMPARE(shown.selectedRow(), expectedRow);
    const QRect row = shown.view.visualRect(shown.model.index(expectedRow, 0));
    // The whole row, not just part of it, must lie inside the viewport, so the view must have
    // scrolled to show the new selection.
    QVERIFY2(shown.view.viewport()->rect().contains(row),
             qPrintable(QStringLiteral("row at y %1").arg(row.y())));
}

void DeviceListViewTest::scrollRange_coversEveryRow()
{
    ShownView shown(100);
    // 100 rows of 48 give 4800 pixels. Less one screen of 480, the maximum is 4320.
    QCOMPARE(shown.view.verticalScrollBar()->maximum(), 100 * 48 - kRowsOnScreen * 48);
    for (int i = 0; i < 5; ++i)
        shown.model.insertAt(0);
    // Five insertions and one removal leave 104 rows. The maximum becomes 104*48 - 480 = 4512.
    shown.model.removeAt(0);
    shown.settle();
    QCOMPARE(shown.view.verticalScrollBar()->maximum(), 104 * 48 - kRowsOnScreen * 48);
    // One page step is exactly one screen of rows.
    QCOMPARE(shown.view.verticalScrollBar()->pageStep(), kRowsOnScreen * 48);
}

void DeviceListViewTest::changesInALongList_askOnlyAboutRowsOnScreen_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("change");
    // The rows are the start, middle and end of the list, each with three kinds of change, giving
    // nine cases. Row 4000 is scrolled to the top, so none of these rows is on screen.
    for (const int row : {0, 5000, 9999})
        for (const char* change : {"insert", "remove", "change"})
            QTest::addRow("%s row %d", change, row) << row << QString::fromLatin1(change);
}

void DeviceListViewTest::changesInALongList_askOnlyAboutRowsOnScreen()
{
    QFETCH(int, row);
    QFETCH(QString, change);
    ShownView shown(10000);
    // Rows 4000 to 4009 are the ones on screen. An insertion or removal at row 0 shifts every row
    // shown.
    shown.view.scrollTo(shown.model.index(4000, 0), QAbstractItemView::PositionAtTop);
    shown.settle();
    // Counters are reset only after setup and settling, so only the change and the repaint below
    // are counted.
    shown.model.indexCalls = shown.model.dataCalls = 0;

    if (change == QLatin1String("insert"))
        shown.model.insertAt(row);
    else if (change == QLatin1String("remove"))
        shown.model.removeAt(row);
    else
        shown.model.changeAt(row);
    shown.settle();
    shown.view.viewport()->repaint(); // as after the change had moved the rows on screen

    // A repaint of the rows on screen asks a few questions per row; a pass over the list would
    // ask thousands.
    constexpr int kBound = 20 * (kRowsOnScreen + 1);
    QVERIFY2(shown.model.indexCalls < kBound, qPrintable(QString::number(shown.model.indexCalls)));
    QVERIFY2(shown.model.dataCalls < kBound, qPrintable(QString::number(shown.model.dataCalls)));
}

QTEST_MAIN(DeviceListViewTest)
#include "tst_device_list_view.moc"
