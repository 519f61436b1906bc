/*
 * Narrows the list's model to the rows whose record matches a typed needle, and maps view rows
 * back to rows of that model. setNeedle stores the needle and makes filterAcceptsRow run again,
 * which fetches each row's record from the list's model and tests it with device_matches. data
 * restripes plain rows by their place in this proxy.
 */
#include "app/device_filter_model.h"

#include "app/device_list_model.h"
#include "devices/device_export.h"

namespace nimbrel {

DeviceFilterModel::DeviceFilterModel(DeviceListModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows)
{
    setSourceModel(rows);
}

void DeviceFilterModel::setNeedle(const QString& text)
{
    // The records hold Latin-1; a character outside it occurs in no record.
    const bool outsideLatin1 =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    std::string needle = text.toLatin1().toStdString();
    // toLatin1 turns a character outside Latin-1 into '?', so "a€" and "a?" give one needle; the
    // flag tells them apart.
    if (needle == needle_ && outsideLatin1 == matchesNothing_)
        return;
    needle_ = std::move(needle);
    matchesNothing_ = outsideLatin1;
    invalidateRowsFilter();
}

int DeviceFilterModel::recordRow(int viewRow) const
{
    return recordRow(index(viewRow, 0));
}

int DeviceFilterModel::recordRow(const QModelIndex& viewIndex) const
{
    const QModelIndex source = mapToSource(viewIndex);
    return source.isValid() ? source.row() : -1;
}

QVariant DeviceFilterModel::data(const QModelIndex& index, int role) const
{
    const bool colour = role == Qt::BackgroundRole || role == DeviceListModel::StrokeColorRole;
    // A row whose highlighted value is missing or not true counts as plain.
    if (colour && index.isValid() && index.data(DeviceListModel::HighlightedRole) != true)
        return index.row() % 2 == 0 ? DeviceListModel::kEvenRow : DeviceListModel::kOddRow;
    return QSortFilterProxyModel::data(index, role);
}

bool DeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (matchesNothing_)
        return false;
    // Through the list's model, which knows which record a row shows while a change is told.
    const WebServer* record = rows_->recordAt(sourceRow);
    return record != nullptr && device_matches(*record, needle_);
}

} // namespace nimbrel
