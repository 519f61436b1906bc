#pragma once
// What assistive technology reads of the device list: a list whose items are its rows, each named
// by its caption and described by the warning the row carries. Qt builds such an interface only
// for its own list and table views, so the device list brings its own.

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace nimbrel {

class DeviceListView;

// The list; its children are its rows, in order.
class DeviceListAccessible : public QAccessibleWidget {
public:
    explicit DeviceListAccessible(DeviceListView* view);
    ~DeviceListAccessible() override;
    DeviceListAccessible(const DeviceListAccessible&) = delete;
    DeviceListAccessible& operator=(const DeviceListAccessible&) = delete;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    DeviceListView* view() const;

    // The rows asked for so far; each reads its row afresh whenever it is asked.
    mutable QHash<int, QAccessible::Id> rows_;
};

// One row, by its place in the list: it speaks of whichever device the row shows when asked.
class DeviceRowAccessible : public QAccessibleInterface {
public:
    DeviceRowAccessible(DeviceListView* view, int row);

    int row() const { return row_; }
    const DeviceListView* view() const { return view_; }

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QModelIndex index() const;

    QPointer<DeviceListView> view_;
    int row_;
};

// Has QAccessible build DeviceListAccessible for every DeviceListView; once is enough.
void installDeviceListAccessible();

} // namespace nimbrel
