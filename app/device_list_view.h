#pragma once
// The device list: one painted row per device, with an information button at its right end.
// Rows are painted by a delegate rather than built from widgets, and every row has the same
// height, so the view keeps no layout: row r lies at r * kRowHeight, and a point, a rectangle or
// a key press is turned into rows by arithmetic. Adding, removing or changing a device costs the
// same in a list of thousands as in a list of ten, and a repaint draws only the rows on screen.
// Each button knows its own row.
//
// The view alone decides when the selection moves, and it says so through rowChosen: the window
// loads the chosen row into the settings panel at that moment, so the selected row, the
// highlighted row and the settings shown are always one device. A row is chosen by a left click
// (press and release on the same row, whatever the modifiers) or by the keyboard (arrows, Home,
// End, Page Up/Down, type-ahead, Space). Other buttons, drags between rows and clicks on a row's
// information button never move the selection, and nothing unselects a row.

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QTimer>

#include <utility>

namespace nimbrel {

class DeviceListView : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;

    explicit DeviceListView(QWidget* parent = nullptr);

    // The row's information button: a square at its right end, in viewport coordinates.
    QRect infoButtonRect(const QModelIndex& index) const;
    int hoveredButtonRow() const { return hoveredButton_; }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Called on every rebuild of the list, and for every row that comes or goes: each holds the
    // repaint, and the hold's end repaints the rows and sizes the scroll bar for them.
    void reset() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

Q_SIGNALS:
    // The pointer entered the information button of a row.
    void infoButtonEntered(int row);
    // The information button of a row was pressed; anchor is the button, in global coordinates.
    void infoButtonClicked(int row, const QRect& anchor);
    // The user selected this row, with the mouse or the keyboard (also when it was selected
    // already and was clicked again).
    void rowChosen(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    int rowCount() const;
    // Whether the index is one of this view's rows (valid, of its model, first column).
    bool isRow(const QModelIndex& index) const;
    // The rows from first to last, in viewport coordinates.
    QRect rowsRect(int first, int last) const;
    // The rows a viewport rectangle touches, as first and last (first > last: none).
    std::pair<int, int> rowsIn(const QRect& rect) const;
    void updateScrollRange();

    int buttonRowAt(const QPoint& position) const;
    void holdRepaint();
    void setHoveredButton(int row);
    int selectedRow() const;
    void chooseRow(const QModelIndex& index);

    int hoveredButton_ = -1;
    // Where the left button went down: a row's caption or a row's information button (-1: none).
    // A click is a press and a release on the same one of these.
    int pressedRow_ = -1;
    int pressedButtonRow_ = -1;
    QTimer repaintHold_;
};

class DeviceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DeviceRowDelegate(DeviceListView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    DeviceListView* view_;
    QPixmap infoIcon_;
    QPixmap warningIcon_;
};

} // namespace nimbrel
