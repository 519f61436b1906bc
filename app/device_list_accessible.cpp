/*
 * Gives the device list an accessibility tree: a factory creates a list interface for each
 * DeviceListView, and that interface's children are row interfaces made on first request. The list
 * caches one registered row interface per row number in rows_ and deletes them all when it is
 * destroyed. Each row interface holds only the view and its row number, and looks up its model
 * index again on every question, so it reports whichever device occupies that row at that moment.
 */
#include "app/device_list_accessible.h"

#include "app/device_list_view.h"

#include <QWindow>

#include <utility>

namespace nimbrel {

namespace {

QAccessibleInterface* deviceListFactory(const QString& className, QObject* object)
{
    // Qt offers every installed factory a class name and an object; returning null leaves the
    // object to Qt's other factories.
    if (className != QLatin1String(DeviceListView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<DeviceListView*>(object);
    return view != nullptr ? new DeviceListAccessible(view) : nullptr;
}

} // namespace

void installDeviceListAccessible()
{
    QAccessible::installFactory(deviceListFactory);
}

DeviceListAccessible::DeviceListAccessible(DeviceListView* view)
    : QAccessibleWidget(view, QAccessible::List)
{}

DeviceListAccessible::~DeviceListAccessible()
{
    // The row interfaces were registered with QAccessible, so they are released by id rather than
    // deleted directly.
    for (const QAccessible::Id id : std::as_const(rows_))
        QAccessible::deleteAccessibleInterface(id);
}

DeviceListView* DeviceListAccessible::view() const
{
    return static_cast<DeviceListView*>(widget());
}

int DeviceListAccessible::childCount() const
{
    const QAbstractItemModel* model = view()->model();
    return model != nullptr ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface* DeviceListAccessible::child(int index) const
{
    // Stops a cached row number from being handed out after the list has shrunk below it.
    if (index < 0 || index >= childCount())
        return nullptr;
    auto found = rows_.constFind(index);
    if (found == rows_.cend())
        found = rows_.insert(index, QAccessible::registerAccessibleInterface(
                                        new DeviceRowAccessible(view(), index)));
    return QAccessible::accessibleInterface(*found);
}

int DeviceListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* row = dynamic_cast<const DeviceRowAccessible*>(child);
    // A row of another view, or one whose row no longer exists, is not a child.
    return row != nullptr && row->view() == view() && row->isValid() ? row->row() : -1;
}

QAccessibleInterface* DeviceListAccessible::childAt(int x, int y) const
{
    // x and y are screen coordinates, while indexAt expects viewport coordinates.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* DeviceListAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return current.isValid() ? child(current.row()) : nullptr;
}

DeviceRowAccessible::DeviceRowAccessible(DeviceListView* view, int row) : view_(view), row_(row) {}

QModelIndex DeviceRowAccessible::index() const
{
    // The QPointer becomes null when the view is destroyed, so a row that outlives its view yields
    // an invalid index.
    if (!view_ || view_->model() == nullptr)
        return {};
    return view_->model()->index(row_, 0, view_->rootIndex());
}

bool DeviceRowAccessible::isValid() const
{
    return index().isValid();
}

QObject* DeviceRowAccessible::object() const
{
    return nullptr;
}

QWindow* DeviceRowAccessible::window() const
{
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* DeviceRowAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(view_.data());
}

QAccessibleInterface* DeviceRowAccessible::child(int) const
{
    return nullptr;
}

int DeviceRowAccessible::childCount() const
{
    return 0;
}

int DeviceRowAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QAccessibleInterface* DeviceRowAccessible::childAt(int, int) const
{
    return nullptr;
}

QString DeviceRowAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return index().data(Qt::DisplayRole).toString();
    case QAccessible::Description:
        return index().data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

void DeviceRowAccessible::setText(QAccessible::Text, const QString&) {}

QRect DeviceRowAccessible::rect() const
{
    if (!view_)
        return {};
    const QRect row = view_->visualRect(index());
    // visualRect is in viewport coordinates, and the result must be in screen coordinates.
    return {view_->viewport()->mapToGlobal(row.topLeft()), row.size()};
}

QAccessible::Role DeviceRowAccessible::role() const
{
    return QAccessible::ListItem;
}

QAccessible::State DeviceRowAccessible::state() const
{
    QAccessible::State state;
    const QModelIndex row = index();
    if (!row.isValid())
        return state;
    // A row the model marks as selectable is reported as focusable too.
    state.selectable = state.focusable = row.flags().testFlag(Qt::ItemIsSelectable);
    state.selected = view_->selectionModel()->isSelected(row);
    state.focused = view_->hasFocus() && view_->currentIndex() == row;
    // A row scrolled out of the viewport has a visual rect that misses the viewport's rect.
    state.offscreen = !view_->viewport()->rect().intersects(view_->visualRect(row));
    return state;
}

} // namespace nimbrel
