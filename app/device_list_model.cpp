#include "app/device_list_model.h"

#include "app/text_conversion.h"

#include <QTextDocument>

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

DeviceListModel::DeviceListModel(const DeviceRegistry& servers, QObject* parent)
    : QAbstractListModel(parent), servers_(servers), rows_(servers.count())
{}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    const WebServer* shown = index.isValid() ? recordAt(index.row()) : nullptr;
    if (shown == nullptr)
        return {};
    const WebServer& record = *shown;
    const int row = index.row();
    const bool highlighted = row == highlighted_;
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

void DeviceListModel::rebuild()
{
    beginResetModel();
    highlighted_ = -1;
    rows_ = servers_.count();
    endResetModel();
}

const WebServer* DeviceListModel::recordAt(int row) const
{
    const int position = row >= 0 && row < rows_ ? positionOf(row) : -1;
    return servers_.contains_index(position) ? &servers_.at(position) : nullptr;
}

void DeviceListModel::recordInserted(int position)
{
    changeAt_ = position;
    changeShift_ = 1;
    setHighlightedRow(-1);
    beginInsertRows({}, position, position);
    ++rows_;
    changeAt_ = -1;
    endInsertRows();
}

void DeviceListModel::recordRemoved(int position)
{
    changeAt_ = position;
    changeShift_ = -1;
    setHighlightedRow(-1);
    beginRemoveRows({}, position, position);
    --rows_;
    changeAt_ = -1;
    endRemoveRows();
}

int DeviceListModel::positionOf(int row) const
{
    if (changeAt_ < 0 || row < changeAt_)
        return row;
    // The removed record itself is gone already.
    if (changeShift_ < 0 && row == changeAt_)
        return -1;
    return row + changeShift_;
}

void DeviceListModel::recordChanged(int row)
{
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row), index(row));
}

void DeviceListModel::setHighlightedRow(int row)
{
    const int previous = std::exchange(highlighted_, row);
    for (int changed : {previous, row})
        if (changed >= 0 && changed < rowCount())
            Q_EMIT dataChanged(index(changed), index(changed));
}

} // namespace nimbrel
