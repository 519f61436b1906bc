/*
 * Builds the pop-up frame that shows one device's details: a dark header band with a caption and
 * an optional "found by" line, over a grid of five rows and two columns. The grid's model stores
 * no cells of its own and asks a CellSource callback for each cell by column and row.
 * deviceInfoCell is such a source, giving labels in column 0 and device fields in column 1. After
 * the data behind the source changes, refreshColumns has the grid read it again. setFoundBy and
 * resizeEvent both end in layOutHeader, so the header matches the current text and size.
 */
#include "app/info_popover.h"

#include "app/text_conversion.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableView>

namespace nimbrel {

namespace {
constexpr int kGridRows = 5;
constexpr int kGridColumns = 2;
constexpr int kHeaderHeight = 33;
// With a line saying what found the device, the header's caption takes its upper part.
constexpr int kCaptionHeightOverFoundBy = 19;
} // namespace

QString deviceInfoCell(const WebServer* device, int column, int row)
{
    static const std::array<const char*, kGridRows> labels = {
        "Model", "Indentifier", "Firmware ver.", "Build number", "User"};
    // Pointers to members in the same order as labels, so one row index picks both the label and
    // the field.
    static const std::array<std::string WebServer::*, kGridRows> fields = {
        &WebServer::model, &WebServer::identifier, &WebServer::firmware, &WebServer::build,
        &WebServer::user};
    if (row < 0 || row >= kGridRows)
        return {};
    const auto at = static_cast<std::size_t>(row);
    if (column == 0)
        return QString::fromLatin1(labels[at]);
    if (column == 1 && device != nullptr)
        return fromBytes(device->*fields[at]);
    return {};
}

QString foundByText(const WebServer& device)
{
    // A device with an empty found_by gets no text, which setFoundBy turns into a hidden line.
    if (device.found_by.empty())
        return {};
    return device.routed ? QStringLiteral("Found by searching %1").arg(fromBytes(device.found_by))
                         : QStringLiteral("Found on %1").arg(fromBytes(device.found_by));
}

InfoGridModel::InfoGridModel(CellSource source, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source))
{}

int InfoGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : kGridRows;
}

int InfoGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant InfoGridModel::data(const QModelIndex& index, int role) const
{
    // Only display and accessible text come from the source; every other role returns an empty
    // value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return source_(index.column(), index.row());
}

void InfoGridModel::refreshColumns()
{
    // The range spans every cell of both columns, so the view reads the whole grid from the source
    // again.
    Q_EMIT dataChanged(index(0, 0), index(kGridRows - 1, kGridColumns - 1));
}

InfoPopover::InfoPopover(InfoGridModel::CellSource source, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(new InfoGridModel(std::move(source), this))
{
    setObjectName(QStringLiteral("MultiView1"));
    setFrameShape(QFrame::Box);
    resize(201, 150);

    panel_info = new QFrame(this);
    panel_info->setObjectName(QStringLiteral("panel_info"));
    panel_info->setStyleSheet(
        QStringLiteral("QFrame#panel_info { background-color: #003377; border: none; }"));
    label_info = new QLabel(QStringLiteral("Device info."), panel_info);
    label_info->setObjectName(QStringLiteral("label_info"));
    label_info->setAlignment(Qt::AlignCenter);
    label_info->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    grid_info = new QTableView(this);
    grid_info->setObjectName(QStringLiteral("grid_info"));
    grid_info->setModel(model_);
    grid_info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_info->horizontalHeader()->hide();
    grid_info->verticalHeader()->hide();
    grid_info->horizontalHeader()->setSectionsMovable(true);
    grid_info->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_info->verticalHeader()->setDefaultSectionSize(21);
    grid_info->setColumnWidth(0, 100);
    grid_info->setColumnWidth(1, 100);
    grid_info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_info->setShowGrid(true);
    grid_info->setAlternatingRowColors(true);
    grid_info->setAccessibleName(QStringLiteral("Device information"));
    grid_info->setAccessibleDescription(
        QStringLiteral("Model, identifier, firmware, build and user"));

    // In the header band under its caption, so the pop-over keeps its size and its grid.
    l_info_found_by = new QLabel(panel_info);
    l_info_found_by->setObjectName(QStringLiteral("l_info_found_by"));
    l_info_found_by->setTextFormat(Qt::PlainText);
    l_info_found_by->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l_info_found_by->setStyleSheet(QStringLiteral("color: #cfe0ff; background: transparent;"));
    QFont small = l_info_found_by->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    l_info_found_by->setFont(small);
    l_info_found_by->hide();
}

void InfoPopover::setFoundBy(const QString& text)
{
    l_info_found_by->setText(text);
    // With empty text the line is hidden, and layOutHeader then gives the caption the whole band.
    l_info_found_by->setVisible(!text.isEmpty());
    layOutHeader();
}

void InfoPopover::layOutHeader()
{
    const int width = contentsRect().width();
    // isVisibleTo(this) counts the line's own state even while the pop-over itself is hidden.
    const bool foundBy = l_info_found_by->isVisibleTo(this);
    // With the line shown, the caption takes 19 px and the line starts at 17 and is 16 px tall,
    // overlapping the caption by 2. Without it, the caption fills all 33.
    label_info->setGeometry(0, 0, width, foundBy ? kCaptionHeightOverFoundBy : kHeaderHeight);
    l_info_found_by->setGeometry(0, kCaptionHeightOverFoundBy - 2, width,
                                 kHeaderHeight - kCaptionHeightOverFoundBy + 2);
}

void InfoPopover::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const QRect inside = contentsRect();
    panel_info->setGeometry(inside.left(), inside.top(), inside.width(), kHeaderHeight);
    layOutHeader();
    grid_info->setGeometry(inside.left(), inside.top() + kHeaderHeight, inside.width(),
                           inside.height() - kHeaderHeight);
}

void InfoPopover::openAt(const QRect& anchor)
{
    Q_EMIT startShowing();
    // A positive popoverHeight_ replaces the current height; otherwise the height stays as it is.
    resize(width(), popoverHeight_ > 0 ? popoverHeight_ : height());
    // Below the button, its right edge on the button's, kept on the screen.
    QPoint position(anchor.right() - width() + 1, anchor.bottom() + 1);
    // When no screen holds the anchor's center, the position is used as computed.
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry();
        // If it would run past the screen's bottom, it opens above the button instead.
        if (position.y() + height() > area.bottom())
            position.setY(anchor.top() - height());
        // The max keeps clamp's upper bound at or above its lower one when the pop-over is wider
        // than the screen's area.
        position.setX(
            std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(position);
    show();
}

} // namespace nimbrel
