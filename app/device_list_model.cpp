/*
 * Presents the registry as a flat list of rows, with an optional substring filter and one
 * highlighted row, and keeps views in step with the session's insert, remove, change and clear
 * signals. Without a filter, row i is position i and rows_ is the row count. With a filter, shown_
 * holds the matching positions in ascending order. Because the registry has already changed when a
 * signal arrives, changeAt_ and changeShift_ record the pending change, so that positionAt can
 * translate the positions the views still hold while the begin and end notifications are in
 * flight.
 */
#include "app/device_list_model.h"

#include "app/text_conversion.h"
#include "devices/device_export.h"
#include "session/device_session.h"

#include <QTextDocument>

#include <algorithm>

namespace nimbrel {

QString deviceCaption(const WebServer& record)
{
    const std::string suffix = record.model.empty() ? "Outdated firmware" : record.model;
    return fromBytes(record.ip + " (" + suffix + ")");
}

QString conflictWarning(const WebServer& record)
{
    if (record.other_identifier.empty())
        return {};
    return QStringLiteral("Another device (identifier %1) also answers from this address")
        .arg(fromBytes(record.other_identifier));
}

DeviceListModel::DeviceListModel(const DeviceSession& session, QObject* parent)
    : QAbstractListModel(parent), servers_(session.devices()), rows_(servers_.count())
{
    connect(&session, &DeviceSession::deviceAdded, this, &DeviceListModel::recordInserted);
    connect(&session, &DeviceSession::deviceRemoved, this, &DeviceListModel::recordRemoved);
    connect(&session, &DeviceSession::deviceChanged, this, &DeviceListModel::recordChanged);
    connect(&session, &DeviceSession::devicesCleared, this, &DeviceListModel::rebuild);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    if (parent.isValid())
        return 0;
    return filtering_ ? static_cast<int>(shown_.size()) : rows_;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    const int position = index.isValid() ? positionAt(index.row()) : -1;
    if (position < 0)
        return {};
    const WebServer& record = servers_.at(position);
    const int row = index.row();
    // Compared in the numbering the views know, the same numbering in which highlighted_ was
    // stored.
    const int heard = filtering_ ? shown_[static_cast<std::size_t>(row)] : row;
    const bool highlighted = heard == highlighted_;
    // Plain rows alternate by their place in the view, so a narrowed list stays striped.
    const QColor plain = row % 2 == 0 ? kEvenRow : kOddRow;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return deviceCaption(record);
    case Qt::BackgroundRole:
        return highlighted ? kHighlightFill : plain;
    case StrokeColorRole:
        return highlighted ? kHighlightStroke : plain;
    case HighlightedRole:
        return highlighted;
    case ConflictRole:
        return !record.other_identifier.empty();
    case Qt::ToolTipRole: {
        // A tooltip renders markup it finds; a device's identifier is shown as it is.
        const QString warning = conflictWarning(record);
        return warning.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(warning));
    }
    case Qt::AccessibleDescriptionRole: {
        // Screen readers read text as it is: escaping would have them spell out the markup.
        const QString warning = conflictWarning(record);
        return warning.isEmpty() ? QVariant() : QVariant(warning);
    }
    default:
        return {};
    }
}

int DeviceListModel::positionNow(int heard) const
{
    // With no pending change, positions pass through unchanged. Example: after position 2 is
    // removed, heard 1 stays 1, heard 2 is gone (-1) and heard 5 now lives at 4.
    if (changeAt_ < 0 || heard < changeAt_)
        return heard;
    if (changeShift_ < 0 && heard == changeAt_)
        return -1;
    return heard + changeShift_;
}

int DeviceListModel::positionAt(int row) const
{
    // rowCount counts the rows the views know of; during an insert or removal this can differ by
    // one from the registry's count.
    if (row < 0 || row >= rowCount())
        return -1;
    const int heard = filtering_ ? shown_[static_cast<std::size_t>(row)] : row;
    const int now = positionNow(heard);
    // A translated position the registry does not hold gives -1, and data then returns nothing.
    return servers_.contains_position(now) ? now : -1;
}

int DeviceListModel::rowOfHeard(int heard) const
{
    if (heard < 0)
        return -1;
    if (!filtering_)
        return heard < rows_ ? heard : -1;
    // shown_ is ascending, so a binary search is enough. With shown_ {1,4,7}, heard 4 gives row 1
    // and heard 5 gives -1.
    const auto found = std::lower_bound(shown_.begin(), shown_.end(), heard);
    return found != shown_.end() && *found == heard ? static_cast<int>(found - shown_.begin()) : -1;
}

int DeviceListModel::rowOf(int position) const
{
    // Treats the current position as heard, which holds whenever no change is pending.
    return servers_.contains_position(position) ? rowOfHeard(position) : -1;
}

bool DeviceListModel::matches(int position) const
{
    // matchesNothing_ covers a filter with characters outside Latin-1, which no record contains.
    return !matchesNothing_ && device_matches(servers_.at(position), needle_);
}

void DeviceListModel::showMatching()
{
    shown_.clear();
    for (int position = 0; position < servers_.count(); ++position)
        if (matches(position))
            shown_.push_back(position);
}

void DeviceListModel::shiftShown(int from, int shift)
{
    for (auto i = static_cast<std::size_t>(from); i < shown_.size(); ++i)
        shown_[i] += shift;
}

void DeviceListModel::dropHighlight()
{
    // The highlight's row is looked up before the change is announced, while the views still know
    // that row.
    const int row = rowOfHeard(std::exchange(highlighted_, -1));
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

void DeviceListModel::rebuild()
{
    beginResetModel();
    highlighted_ = -1;
    rows_ = servers_.count();
    if (filtering_)
        showMatching();
    endResetModel();
}

void DeviceListModel::recordInserted(int position)
{
    changeAt_ = position;
    changeShift_ = 1;
    dropHighlight();
    // Without a filter, the new row takes the same number as its position.
    int row = position;
    if (filtering_) {
        // The row the new record would take equals the number of shown positions below it: with
        // shown_ {1,4,7}, an insertion at 3 gives row 1.
        row = static_cast<int>(std::lower_bound(shown_.begin(), shown_.end(), position) -
                               shown_.begin());
        // A hidden record adds no row, but the shown positions at and after it still move up by
        // one.
        if (!matches(position)) {
            ++rows_;
            shiftShown(row, 1);
            changeAt_ = -1;
            return;
        }
    }
    beginInsertRows({}, row, row);
    ++rows_;
    if (filtering_) {
        // Later positions move up before the new one goes in, which keeps shown_ ascending:
        // {1,4,7} with 3 inserted becomes {1,3,5,8}.
        shiftShown(row, 1);
        shown_.insert(shown_.begin() + row, position);
    }
    // Cleared before endInsertRows, so views that query rows in response see the plain numbering.
    changeAt_ = -1;
    endInsertRows();
}

void DeviceListModel::recordRemoved(int position)
{
    changeAt_ = position;
    changeShift_ = -1;
    dropHighlight();
    const int row = rowOfHeard(position);
    if (row < 0) {
        // Hidden by the filter: only the positions after it move.
        shiftShown(static_cast<int>(std::lower_bound(shown_.begin(), shown_.end(), position) -
                                    shown_.begin()),
                   -1);
        --rows_;
        changeAt_ = -1;
        return;
    }
    beginRemoveRows({}, row, row);
    --rows_;
    if (filtering_) {
        // Erase first, then shift what follows: removing 3 (row 1) from {1,3,5,8} gives {1,4,7}.
        shown_.erase(shown_.begin() + row);
        shiftShown(row, -1);
    }
    changeAt_ = -1;
    endRemoveRows();
}

void DeviceListModel::recordChanged(int position)
{
    // A record hidden by the filter has no row to repaint.
    const int row = rowOf(position);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

void DeviceListModel::setHighlighted(int position)
{
    const int previous = std::exchange(highlighted_, position);
    // Both the old and the new row are repainted. When either is -1 or hidden, rowOfHeard returns
    // -1 and that row is skipped.
    for (int changed : {previous, position})
        if (const int row = rowOfHeard(changed); row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
}

void DeviceListModel::setFilter(const QString& text)
{
    // The records hold Latin-1; a character outside it occurs in no record.
    const bool outsideLatin1 =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    std::string needle = text.toLatin1().toStdString();
    if (needle == needle_ && outsideLatin1 == matchesNothing_)
        return;
    // Resets the model instead of moving rows, because the set of matches can change anywhere in
    // the list.
    beginResetModel();
    needle_ = std::move(needle);
    matchesNothing_ = outsideLatin1;
    // Text made only of characters outside Latin-1 still converts to a non-empty needle of '?'
    // characters, so filtering stays on and matchesNothing_ hides every row.
    filtering_ = !needle_.empty();
    rows_ = servers_.count();
    if (filtering_)
        showMatching();
    else
        shown_.clear();
    endResetModel();
}

} // namespace nimbrel
