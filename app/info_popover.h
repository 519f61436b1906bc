#pragma once
// The device-information pop-over: a header "Device info." over a read-only grid of five facts.
// The grid holds no data of its own; it asks for each cell through a callback.

#include "devices/web_server.h"

#include <QAbstractTableModel>
#include <QFrame>

#include <functional>

class QLabel;
class QTableView;

namespace nimbrel {

// A cell of the grid: the five labels in column 0, the device's facts in column 1 (empty without
// a device); any other cell is empty.
QString deviceInfoCell(const WebServer* device, int column, int row);

// What found the device, for the pop-over's header: the interface or the network searched; empty
// when that is not known.
QString foundByText(const WebServer& device);

class InfoGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellSource = std::function<QString(int column, int row)>;
    explicit InfoGridModel(CellSource source, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Every cell is asked for again.
    void refreshColumns();

private:
    CellSource source_;
};

class InfoPopover : public QFrame {
    Q_OBJECT
public:
    InfoPopover(InfoGridModel::CellSource source, QWidget* parent);

    void setPopoverHeight(int height) { popoverHeight_ = height; }
    int popoverHeight() const { return popoverHeight_; }
    // Opens against the anchor (global coordinates), raising startShowing() first.
    void openAt(const QRect& anchor);
    // The small line under the header's caption (empty: none).
    void setFoundBy(const QString& text);
    InfoGridModel* gridModel() const { return model_; }

Q_SIGNALS:
    void startShowing();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutHeader();

    QFrame* panel_info;
    QLabel* label_info;
    QTableView* grid_info;
    QLabel* l_info_found_by;
    InfoGridModel* model_;
    int popoverHeight_ = 0;
};

} // namespace nimbrel
