#include "app/device_list_view.h"

#include "app/device_list_accessible.h"
#include "app/device_list_model.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace nimbrel {

namespace {

constexpr int kRepaintHoldMs = 40;

QModelIndex firstIndexOf(const QItemSelection& selection)
{
    return selection.isEmpty() ? QModelIndex() : QModelIndex(selection.first().topLeft());
}

// Tells assistive technology what happened to a row, as Qt's own list view does.
void notifyAccessible(QObject* view, QAccessible::Event type, const QModelIndex& index)
{
    if (!QAccessible::isActive() || !index.isValid())
        return;
    QAccessibleEvent event(view, type);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
}

} // namespace

DeviceListView::DeviceListView(QWidget* parent) : QAbstractItemView(parent)
{
    installDeviceListAccessible();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kRowHeight);
    setItemDelegate(new DeviceRowDelegate(this));

    repaintHold_.setSingleShot(true);
    repaintHold_.setInterval(kRepaintHoldMs);
    connect(&repaintHold_, &QTimer::timeout, this, [this] {
        updateScrollRange();
        setUpdatesEnabled(true);
    });
}

int DeviceListView::rowCount() const
{
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

bool DeviceListView::isRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() && index.column() == 0 &&
           index.parent() == rootIndex();
}

QRect DeviceListView::rowsRect(int first, int last) const
{
    return {0, first * kRowHeight - verticalOffset(), viewport()->width(),
            (last - first + 1) * kRowHeight};
}

std::pair<int, int> DeviceListView::rowsIn(const QRect& rect) const
{
    const QRect rows = rect.normalized() & rowsRect(0, rowCount() - 1);
    if (rows.isEmpty())
        return {0, -1};
    return {(rows.top() + verticalOffset()) / kRowHeight,
            (rows.bottom() + verticalOffset()) / kRowHeight};
}

QRect DeviceListView::visualRect(const QModelIndex& index) const
{
    return isRow(index) ? rowsRect(index.row(), index.row()) : QRect();
}

QModelIndex DeviceListView::indexAt(const QPoint& point) const
{
    const auto [first, last] = rowsIn(QRect(point, QSize(1, 1)));
    return first <= last ? model()->index(first, 0, rootIndex()) : QModelIndex();
}

void DeviceListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!isRow(index))
        return;
    updateScrollRange(); // rows may have come since the last repaint
    const QRect row = visualRect(index);
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(row)) {
        viewport()->update(row);
        return;
    }
    int by = 0;
    if (hint == PositionAtTop || (hint == EnsureVisible && row.top() < area.top()))
        by = row.top();
    else if (hint == PositionAtBottom || hint == EnsureVisible)
        by = std::min(row.top(), row.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
        by = row.top() - (area.height() - row.height()) / 2;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + by);
}

QModelIndex DeviceListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!isRow(current))
        return model()->index(0, 0, rootIndex());
    // A page is one row less than the viewport holds: from its top row to its last whole one.
    const int page = std::max(1, viewport()->height() / kRowHeight - 1);
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

int DeviceListView::horizontalOffset() const
{
    return 0; // rows are as wide as the viewport
}

int DeviceListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool DeviceListView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void DeviceListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (selectionModel() == nullptr)
        return;
    const auto [first, last] = rowsIn(rect);
    QItemSelection selection;
    if (first <= last)
        selection.select(model()->index(first, 0, rootIndex()),
                         model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion DeviceListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && range.parent() == rootIndex())
            region += rowsRect(range.top(), range.bottom()) & viewport()->rect();
    return region;
}

void DeviceListView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, rowCount() * kRowHeight - viewport()->height()));
}

void DeviceListView::updateGeometries()
{
    updateScrollRange();
    QAbstractItemView::updateGeometries();
}

void DeviceListView::scrollContentsBy(int dx, int dy)
{
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

void DeviceListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    notifyAccessible(this, QAccessible::Focus, current);
    QAbstractItemView::currentChanged(current, previous);
}

void DeviceListView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected)
{
    notifyAccessible(this, QAccessible::SelectionAdd, firstIndexOf(selected));
    notifyAccessible(this, QAccessible::SelectionRemove, firstIndexOf(deselected));
    QAbstractItemView::selectionChanged(selected, deselected);
}

void DeviceListView::paintEvent(QPaintEvent* event)
{
    // The row delegate draws from the model alone (the highlight is the model's), so each row
    // needs only its rectangle: no selection, flag or focus lookups per row.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const auto [first, last] = rowsIn(event->rect());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void DeviceListView::reset()
{
    QAbstractItemView::reset();
    holdRepaint();
}

void DeviceListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    holdRepaint();
}

void DeviceListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    holdRepaint();
}

void DeviceListView::holdRepaint()
{
    // A burst of answers inserts a row for every device that answers; painting the rows and
    // sizing the scroll bar each time would keep the window busy for seconds. Changes within a
    // moment share one repaint of the whole list and one new scroll range, when the hold ends.
    if (!repaintHold_.isActive()) {
        setUpdatesEnabled(false);
        repaintHold_.start();
    }
}

QRect DeviceListView::infoButtonRect(const QModelIndex& index) const
{
    const QRect row = visualRect(index);
    return {row.right() - row.height() + 1, row.top(), row.height(), row.height()};
}

int DeviceListView::buttonRowAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || !infoButtonRect(index).contains(position))
        return -1;
    return index.row();
}

void DeviceListView::setHoveredButton(int row)
{
    if (row == hoveredButton_)
        return;
    hoveredButton_ = row;
    viewport()->update();
    if (row >= 0)
        Q_EMIT infoButtonEntered(row);
}

void DeviceListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    setHoveredButton(buttonRowAt(position));
    // With a button held the view would drag the selection along; only hovering goes on here.
    if (event->buttons() == Qt::NoButton) {
        QAbstractItemView::mouseMoveEvent(event);
    } else {
        event->accept();
    }
}

void DeviceListView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; the right one opens the list's menu, through its own event.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    pressedButtonRow_ = buttonRowAt(position);
    setHoveredButton(pressedButtonRow_);
    const QModelIndex index = indexAt(position);
    pressedRow_ = pressedButtonRow_ < 0 && index.isValid() ? index.row() : -1;
}

void DeviceListView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    const int buttonRow = buttonRowAt(position);
    const QModelIndex index = indexAt(position);
    const int captionRow = buttonRow < 0 && index.isValid() ? index.row() : -1;
    const int pressedButton = std::exchange(pressedButtonRow_, -1);
    const int pressedCaption = std::exchange(pressedRow_, -1);

    if (pressedButton >= 0 && buttonRow == pressedButton) {
        // The button takes its own clicks: the row's selection stays as it was.
        const QRect button = infoButtonRect(model()->index(buttonRow, 0));
        Q_EMIT infoButtonClicked(buttonRow,
                                 QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
    } else if (pressedCaption >= 0 && captionRow == pressedCaption) {
        chooseRow(index);
    }
}

void DeviceListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: its release is a click like the first.
    mousePressEvent(event);
}

void DeviceListView::keyPressEvent(QKeyEvent* event)
{
    // The first arrow key in a list with nothing selected selects the row the keyboard is on
    // (the first one, once the list has focus): the view draws no focus mark, so moving on from
    // it would skip a row the user never saw.
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (arrow && selectedRow() < 0 && rowCount() > 0) {
        chooseRow(currentIndex().isValid() ? currentIndex() : model()->index(0, 0));
        event->accept();
        return;
    }
    const int before = selectedRow();
    QAbstractItemView::keyPressEvent(event);
    const int after = selectedRow();
    if (after >= 0 && after != before)
        Q_EMIT rowChosen(model()->index(after, 0));
}

QItemSelectionModel::SelectionFlags DeviceListView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent*) const
{
    // Whatever the modifiers (Ctrl+click, Ctrl+Space, Shift+arrows): one whole row, never a
    // toggle that would leave the panel showing a row that is no longer selected.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

int DeviceListView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void DeviceListView::chooseRow(const QModelIndex& index)
{
    selectionModel()->setCurrentIndex(index, selectionCommand(index, nullptr));
    Q_EMIT rowChosen(index);
}

void DeviceListView::leaveEvent(QEvent* event)
{
    setHoveredButton(-1);
    QAbstractItemView::leaveEvent(event);
}

DeviceRowDelegate::DeviceRowDelegate(DeviceListView* view)
    : QStyledItemDelegate(view), view_(view),
      infoIcon_(view->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24)),
      warningIcon_(view->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20))
{}

QSize DeviceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), DeviceListView::kRowHeight};
}

void DeviceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    painter->save();
    const QRect row = option.rect;
    painter->setPen(index.data(DeviceListModel::StrokeColorRole).value<QColor>());
    painter->setBrush(index.data(Qt::BackgroundRole).value<QColor>());
    painter->drawRect(row.adjusted(0, 0, -1, -1));

    const QRect button = view_->infoButtonRect(index);
    // A row whose address two devices answer from carries a warning mark before its button.
    const bool conflict = index.data(DeviceListModel::ConflictRole).toBool();
    const QSize mark = warningIcon_.deviceIndependentSize().toSize();
    const int markWidth = conflict ? mark.width() + 8 : 0;
    const QRect caption = row.adjusted(3, 0, -button.width() - markWidth, 0);
    if (conflict)
        painter->drawPixmap(button.left() - markWidth + 4, row.center().y() - mark.height() / 2 + 1,
                            warningIcon_);
    painter->setPen(option.palette.color(QPalette::Active, QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight,
                                                        caption.width()));

    if (view_->hoveredButtonRow() == index.row()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 24));
        painter->drawRoundedRect(button.adjusted(6, 6, -6, -6), 4, 4);
    }
    const QSize icon = infoIcon_.deviceIndependentSize().toSize();
    painter->drawPixmap(button.center().x() - icon.width() / 2 + 1,
                        button.center().y() - icon.height() / 2 + 1, infoIcon_);
    painter->restore();
}

} // namespace nimbrel
