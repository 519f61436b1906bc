/*
 * Lays out and wires the device list area. It holds a search bar with a refresh button and an
 * auto-refresh switch, the list view over a DeviceListModel, a filter field opened by Find, a
 * centred hint for a search that found nothing, and a line counting the devices left out. Before
 * re-emitting the view's signals, the panel turns the view's row numbers into registry positions,
 * so its users never deal with filtered row numbers. Geometry is set by hand in layOutContents,
 * which must run again whenever the filter field or the left-out line is shown or hidden.
 */
#include "app/device_list_panel.h"

#include "app/device_list_model.h"
#include "app/device_list_view.h"
#include "app/guarded.h"
#include "app/switch_widget.h"
#include "app/widget_factory.h"
#include "session/device_session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace nimbrel {

namespace {

constexpr int kPanel1Height = 51;
constexpr int kFilterHeight = 36;
constexpr int kListFullHeight = 28;
// While the left-out line is visible, new counts reach it at most once per this many milliseconds.
constexpr int kNotListedRefreshMs = 250;
// Label1 stays 302 pixels left of the right edge and Switch1 70: at width 800 they move to x 498
// and x 730.
constexpr int kLabel1RightGap = 619 - 317; // Label1 and Switch1 keep their distance to the edge
constexpr int kSwitch1RightGap = 619 - 549;

} // namespace

DeviceListPanel::DeviceListPanel(const DeviceSession& session, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("panel_list"));
    // The model is parented to the panel and exists before the view that is given it.
    listModel_ = new DeviceListModel(session, this);

    createSearchBar();
    createRows();
    createFilterAndHint();
    describeControls();
    connectControls();
    // showNotListed receives the count of devices that did not fit and throttles how often the
    // line changes.
    connect(&session, &DeviceSession::notListedChanged, this, &DeviceListPanel::showNotListed);
}

void DeviceListPanel::createSearchBar()
{
    Panel1 = make<QFrame>(this, "Panel1");
    button_refresh = make<QPushButton>(Panel1, "button_refresh", {8, 11, 204, 28});
    button_refresh->setText(QStringLiteral("Inmediate search"));
    Label1 = makeLabel(Panel1, "Label1", {317, 11, 224, 28}, "Refresh every 10 seconds",
                       Qt::AlignRight | Qt::AlignVCenter);
    Switch1 = makeSwitch(Panel1, "Switch1", {549, 11, 57, 28}, "Refresh every 10 seconds");
}

void DeviceListPanel::createRows()
{
    list = make<DeviceListView>(this, "list");
    list->setModel(listModel_);
    list->setAccessibleName(QStringLiteral("Devices found"));
    // The view only emits customContextMenuRequested; the panel turns that into menuRequested with
    // a registry position.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
}

void DeviceListPanel::createFilterAndHint()
{
    // Both start hidden, so the window at start is as laid out.
    e_filter = makeEdit(this, "e_filter", {}, "Filter devices");
    e_filter->setPlaceholderText(QStringLiteral("Address, model, identifier or firmware"));
    e_filter->setClearButtonEnabled(true);
    e_filter->hide();
    l_no_answer = make<QLabel>(this, "l_no_answer");
    l_no_answer->setAccessibleName(QStringLiteral("Why no device answered"));
    l_no_answer->setTextFormat(Qt::PlainText);
    l_no_answer->setWordWrap(true);
    l_no_answer->setAlignment(Qt::AlignCenter);
    l_no_answer->setMargin(24);
    l_no_answer->setStyleSheet(QStringLiteral("color: #555555; background: transparent;"));
    // The list under it keeps its clicks and its menu ("Clear list" on an empty list).
    l_no_answer->setAttribute(Qt::WA_TransparentForMouseEvents);
    l_no_answer->hide();
    l_list_full = make<QLabel>(this, "l_list_full");
    l_list_full->setTextFormat(Qt::PlainText);
    l_list_full->setIndent(8);
    l_list_full->setStyleSheet(QStringLiteral("color: #8a4b00; background: #fff4e0;"));
    l_list_full->hide();
    notListedShown_ = new QTimer(this);
    // Single-shot, so the timer runs again only when a later count arrives while the line is
    // shown.
    notListedShown_->setSingleShot(true);
    notListedShown_->setInterval(kNotListedRefreshMs);
    connect(notListedShown_, &QTimer::timeout, this, [this] { showNotListedNow(); });
}

void DeviceListPanel::describeControls()
{
    describe({
        {button_refresh, nullptr, "Searches the network for devices now"},
        {Switch1, nullptr, "While on, the network is searched again every 10 seconds"},
        {list, nullptr,
         "Devices that answered the search. Select one to edit its settings; the button at the "
         "right end of a row shows its model, identifier, firmware, build and user"},
        {e_filter, nullptr,
         "Shows only the devices whose address, model, identifier or firmware contains this "
         "text. Escape clears it"},
        {l_no_answer, nullptr, "Why the search may have found no device"},
        {l_list_full, nullptr, "How many devices did not fit in the list"},
    });
    // Ties the label to the switch it names.
    Label1->setBuddy(Switch1);
}

void DeviceListPanel::connectControls()
{
    connect(button_refresh, &QPushButton::clicked, this, [this] { Q_EMIT refreshClicked(); });
    connect(Switch1, &Switch::clicked, this,
            [this] { Q_EMIT autoRefreshSwitched(Switch1->isChecked()); });
    // The view speaks of its own rows; the panel's users of registry positions.
    connect(list, &DeviceListView::rowChosen, this, [this](const QModelIndex& item) {
        // positionAt gives -1 for a row that no longer shows a device, so receivers must accept
        // -1.
        Q_EMIT rowChosen(listModel_->positionAt(item.row()));
    });
    connect(list, &DeviceListView::infoButtonEntered, this,
            [this](int row) { Q_EMIT infoButtonEntered(listModel_->positionAt(row)); });
    connect(list, &DeviceListView::infoButtonClicked, this, [this](int row, const QRect& anchor) {
        Q_EMIT infoButtonClicked(listModel_->positionAt(row), anchor);
    });
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex item = list->indexAt(at);
        // -1 when the pointer is below the last row or the list is empty.
        Q_EMIT menuRequested(item.isValid() ? listModel_->positionAt(item.row()) : -1,
                             list->viewport()->mapToGlobal(at));
    });
    connect(e_filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { runGuarded([&] { e_filterChange(text); }); });

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { runGuarded([this] { openFilter(); }); });
    // With a widget context on the field, Escape closes the filter only while the field has focus.
    auto* escape = new QShortcut(Qt::Key_Escape, e_filter);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, [this] { runGuarded([this] { closeFilter(); }); });
    // From the field down into the narrowed rows, as from a search field into its results.
    auto* down = new QShortcut(Qt::Key_Down, e_filter);
    down->setContext(Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, [this] { list->setFocus(Qt::TabFocusReason); });
}

QShortcut* DeviceListPanel::listShortcut(const QKeySequence& keys)
{
    // The shortcut is parented to the list and limited to it, so its keys act only while the list
    // has focus. The caller connects activated.
    auto* shortcut = new QShortcut(keys, list);
    shortcut->setContext(Qt::WidgetShortcut);
    return shortcut;
}

void DeviceListPanel::rebuild()
{
    listModel_->rebuild();
}

int DeviceListPanel::selectedPosition() const
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // The first selected index stands for the whole selection; -1 when nothing is selected.
    return selected.isEmpty() ? -1 : listModel_->positionAt(selected.first().row());
}

void DeviceListPanel::clearSelection()
{
    list->selectionModel()->clear();
}

void DeviceListPanel::highlightRow(int position)
{
    listModel_->setHighlighted(position);
}

void DeviceListPanel::showNoAnswerHint(const QString& text)
{
    l_no_answer->setText(text);
    // A screen reader reads the name and the description, never the label's own text.
    l_no_answer->setAccessibleDescription(text);
    l_no_answer->show();
}

void DeviceListPanel::hideNoAnswerHint()
{
    l_no_answer->hide();
}

void DeviceListPanel::showNotListed(int count)
{
    notListed_ = count;
    // A flood raises the count thousands of times a second; the line follows a few times.
    if (count > 0 && l_list_full->isVisibleTo(this)) {
        if (!notListedShown_->isActive())
            notListedShown_->start();
        return;
    }
    // Stopped so that a pending update cannot repeat what is about to be shown now.
    notListedShown_->stop();
    showNotListedNow();
}

void DeviceListPanel::showNotListedNow()
{
    const bool wasShown = l_list_full->isVisibleTo(this);
    if (notListed_ > 0)
        l_list_full->setText(
            QStringLiteral("The list is full: %1 more devices were not listed").arg(notListed_));
    l_list_full->setVisible(notListed_ > 0);
    // Layout is redone only when the line's visibility flips, because its height is taken from the
    // list's.
    if (wasShown != (notListed_ > 0))
        layOutContents();
}

void DeviceListPanel::openFilter()
{
    // When the field is already open, this only focuses it and selects its text, so typing
    // replaces the filter.
    if (!e_filter->isVisible()) {
        e_filter->show();
        layOutContents();
    }
    e_filter->setFocus(Qt::ShortcutFocusReason);
    e_filter->selectAll();
}

void DeviceListPanel::closeFilter()
{
    // Clearing emits textChanged, which removes the model's filter before the field is hidden.
    e_filter->clear();
    e_filter->hide();
    layOutContents();
    list->setFocus(Qt::ShortcutFocusReason);
}

void DeviceListPanel::e_filterChange(const QString& text)
{
    // Read before the model resets, because the reset clears the view's selection.
    const int before = selectedPosition();
    listModel_->setFilter(text);
    if (before < 0)
        return;
    // The selected device still shown stays selected; filtered out of sight, nothing is
    // selected, highlighted or in the settings, as after a rebuild.
    if (const int row = listModel_->rowOf(before); row >= 0) {
        const QModelIndex item = listModel_->index(row);
        // setCurrentIndex with ClearAndSelect also moves the current index, so keyboard movement
        // continues from this row.
        list->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        list->scrollTo(item);
    } else {
        highlightRow(-1);
        Q_EMIT selectionFilteredOut();
    }
}

void DeviceListPanel::layOutContents()
{
    const int w = width();
    Panel1->setGeometry(0, 0, w, kPanel1Height);
    Label1->move(w - kLabel1RightGap, Label1->y());
    Switch1->move(w - kSwitch1RightGap, Switch1->y());
    // The filter field, while open, takes the top of the rows' place.
    const int filterHeight = e_filter->isVisible() ? kFilterHeight : 0;
    // The field sits 4 pixels inside its band: at width 600 it is placed at (4, 55) with size 592
    // by 28.
    if (filterHeight > 0)
        e_filter->setGeometry(4, kPanel1Height + 4, std::max(0, w - 8), kFilterHeight - 8);
    // The line about devices left out, while shown, takes the bottom.
    const int fullHeight = l_list_full->isVisibleTo(this) ? kListFullHeight : 0;
    // Example: a panel 400 tall with both the filter field and the left-out line open leaves the
    // list 400 - 51 - 36 - 28 = 285 pixels.
    list->setGeometry(0, kPanel1Height + filterHeight, w,
                      height() - kPanel1Height - filterHeight - fullHeight);
    if (fullHeight > 0)
        l_list_full->setGeometry(0, height() - fullHeight, w, fullHeight);
    // The hint covers exactly the list's area, so it stays centred over the rows after every
    // layout.
    l_no_answer->setGeometry(list->geometry());
}

QList<QWidget*> DeviceListPanel::focusChain() const
{
    // Tab order is refresh button, switch, filter field, then list; Qt does not give focus to the
    // filter field while it is hidden.
    return {button_refresh, Switch1, e_filter, list};
}

} // namespace nimbrel
