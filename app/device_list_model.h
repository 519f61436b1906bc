#pragma once
// The device list as a model over the registry: every device in registry order or, while a filter
// is typed, those whose address, model, identifier or firmware contains it, still in that order.
// Without a filter row i shows position i; with one, rows and positions differ, so every use of
// a row maps it through here. The model follows the session's signals: a new device inserts one
// row, a removed one takes one away; the view places rows by their number and repaints at most the
// rows on screen, so it asks about a few rows per device, never about all of them.

#include "devices/device_registry.h"

#include <QAbstractListModel>
#include <QColor>

#include <string>
#include <vector>

namespace nimbrel {

class DeviceSession;

// "Another device (identifier X) also answers from this address", or empty when none does.
QString conflictWarning(const WebServer& record);

// "ip (model)", or "ip (Outdated firmware)" for a device whose announcement had no model.
QString deviceCaption(const WebServer& record);

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        StrokeColorRole = Qt::UserRole + 1,
        HighlightedRole, // bool: the row last clicked
        ConflictRole,    // bool: another device also answers from this row's address
    };

    inline static const QColor kEvenRow{0xFF, 0xFF, 0xFF};
    inline static const QColor kOddRow{0xF0, 0xF0, 0xF0};
    inline static const QColor kHighlightFill{0xCC, 0xE8, 0xFF};
    inline static const QColor kHighlightStroke{0xBE, 0xE2, 0xFF};

    // Shows the session's devices and follows every change the session reports.
    explicit DeviceListModel(const DeviceSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The registry position a row shows, -1 for none.
    int positionAt(int row) const;
    // The row that shows a registry position, -1 when none does (hidden by the filter).
    int rowOf(int position) const;

    // Rows shown anew from the registry; no row stays highlighted.
    void rebuild();

    // The device of this position is drawn as the one last clicked; every other row gets its
    // plain colour back (-1: none).
    void setHighlighted(int position);
    int highlighted() const { return highlighted_; }

    // Only the devices whose address, model, identifier or firmware contains the text (letters in
    // either case); an empty text shows every device.
    void setFilter(const QString& text);

private:
    // The registry has just inserted or removed the record at this position; no row stays
    // highlighted.
    void recordInserted(int position);
    void recordRemoved(int position);
    // The record at this position changed in place; its row is drawn anew, nothing is rebuilt.
    void recordChanged(int position);
    bool filtering() const { return filtering_; }
    bool matches(int position) const;
    void showMatching();
    // A position as the views last heard of it, in the registry's numbering now.
    int positionNow(int heard) const;
    // The row of a position as the views last heard of it, -1 when hidden.
    int rowOfHeard(int heard) const;
    void dropHighlight();
    // Moves the positions the views know of after a change at this place.
    void shiftShown(int from, int shift);

    const DeviceRegistry& servers_;
    int highlighted_ = -1;
    // Without a filter the rows the views know of; with one, the positions they show, ascending.
    int rows_ = 0;
    bool filtering_ = false;
    std::vector<int> shown_;
    std::string needle_;
    bool matchesNothing_ = false;
    // The registry changes first and the model tells the views after; while it does, a position
    // they know of from here on has moved by the shift (a removed one is gone).
    int changeAt_ = -1;
    int changeShift_ = 0;
};

} // namespace nimbrel
