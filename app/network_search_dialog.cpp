/*
 * Keeps the user's searched networks in QSettings as an array of entry and everySearch pairs,
 * mirrored in remembered_, whose order matches the tree's rows one for one. Every change (a
 * search, a ticked box or a removal) goes through rememberAndApply, which saves the list and hands
 * the session the parsed ticked entries. listRemembered then rebuilds the tree from remembered_. A
 * search parses the whole field first and shows any fault instead of sending; the outcome comes
 * back through the session's networkSearchFinished.
 */
#include "app/network_search_dialog.h"

#include "app/widget_factory.h"
#include "session/device_session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbrel {

namespace {

// The array name shared by load and save; changing it loses what earlier runs stored.
constexpr const char* kSettingsArray = "searchedNetworks";

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

std::vector<RememberedNetwork> loadRememberedNetworks()
{
    QSettings settings;
    std::vector<RememberedNetwork> networks;
    // Gives 0 when nothing was saved, so a first run starts with an empty list.
    const int count = settings.beginReadArray(QLatin1String(kSettingsArray));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const std::string entry =
            settings.value(QStringLiteral("entry")).toString().trimmed().toStdString();
        // Entries that are blank after trimming are dropped, and a missing everySearch value reads
        // as false.
        if (!entry.empty())
            networks.push_back({entry, settings.value(QStringLiteral("everySearch")).toBool()});
    }
    settings.endArray();
    return networks;
}

void saveRememberedNetworks(const std::vector<RememberedNetwork>& networks)
{
    QSettings settings;
    // The size written here bounds what the next load reads, so a shorter list hides the tail of
    // an older, longer one.
    settings.beginWriteArray(QLatin1String(kSettingsArray), static_cast<int>(networks.size()));
    for (std::size_t i = 0; i < networks.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("entry"), text(networks[i].entry));
        settings.setValue(QStringLiteral("everySearch"), networks[i].everySearch);
    }
    settings.endArray();
}

void applyRememberedNetworks(DeviceSession& session, const std::vector<RememberedNetwork>& networks)
{
    std::vector<SearchEntry> entries;
    for (const RememberedNetwork& network : networks) {
        // An entry edited by hand into something unsound is shown, but never searched.
        const ParsedSearchEntries parsed = parse_search_entry(network.entry);
        // Only ticked entries that parse without a fault are passed on, each as its first parsed
        // entry.
        if (network.everySearch && parsed.fault.empty())
            entries.push_back(parsed.entries.front());
    }
    session.setRememberedNetworks(std::move(entries));
}

NetworkSearchDialog::NetworkSearchDialog(DeviceSession& session, QWidget* parent)
    : QDialog(parent), session_(session), remembered_(loadRememberedNetworks())
{
    setObjectName(QStringLiteral("NetworkSearchDialog"));
    setWindowTitle(QStringLiteral("Search another network"));
    createWidgets();
    layOut();
    connectSignals();
    listRemembered();
    e_networks->setFocus(Qt::OtherFocusReason);
}

void NetworkSearchDialog::createWidgets()
{
    e_networks = makeEdit(this, "e_networks", {}, "Addresses, ranges or networks to search");
    e_networks->setPlaceholderText(QStringLiteral("10.20.0.15, 10.20.0.10-60, 10.20.0.0/24"));
    b_networks_search = makeButton(this, "b_networks_search", "Search");
    b_networks_search->setDefault(true);
    l_networks_fault = make<QLabel>(this, "l_networks_fault");
    l_networks_fault->setTextFormat(Qt::PlainText);
    l_networks_fault->setWordWrap(true);
    l_networks_fault->setStyleSheet(QStringLiteral("color: #b00020;"));
    l_networks_fault->hide();
    l_networks_status = make<QLabel>(this, "l_networks_status");
    l_networks_status->setTextFormat(Qt::PlainText);
    l_networks_status->setWordWrap(true);

    tv_networks = make<QTreeWidget>(this, "tv_networks");
    tv_networks->setAccessibleName(QStringLiteral("Networks searched before"));
    tv_networks->setRootIsDecorated(false);
    // Extended selection lets Remove drop several rows at once.
    tv_networks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv_networks->setHeaderLabels(
        {QStringLiteral("Network"), QStringLiteral("Include in every search")});
    tv_networks->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    b_networks_remove = makeButton(this, "b_networks_remove", "Remove");
    b_networks_close = makeButton(this, "b_networks_close", "Close");
}

void NetworkSearchDialog::layOut()
{
    auto* entry = new QHBoxLayout;
    entry->addWidget(e_networks, 1);
    entry->addWidget(b_networks_search);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b_networks_remove);
    buttons->addStretch();
    buttons->addWidget(b_networks_close);

    auto* column = new QVBoxLayout(this);
    auto* explanation =
        new QLabel(QStringLiteral("Devices behind a router do not hear the search. Type their "
                                  "addresses, ranges or networks, separated by commas:"),
                   this);
    explanation->setWordWrap(true);
    explanation->setBuddy(e_networks);
    column->addWidget(explanation);
    column->addLayout(entry);
    column->addWidget(l_networks_fault);
    column->addWidget(l_networks_status);
    column->addWidget(tv_networks, 1);
    column->addLayout(buttons);
    resize(520, 360);
}

void NetworkSearchDialog::connectSignals()
{
    connect(b_networks_search, &QPushButton::clicked, this, &NetworkSearchDialog::searchClicked);
    connect(b_networks_remove, &QPushButton::clicked, this, &NetworkSearchDialog::removeClicked);
    connect(b_networks_close, &QPushButton::clicked, this, &QDialog::close);
    connect(tv_networks, &QTreeWidget::itemChanged, this, &NetworkSearchDialog::everySearchChanged);
    // A network searched before goes back into the field with a click, to be searched again.
    connect(tv_networks, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { e_networks->setText(item->text(EntryColumn)); });
    connect(&session_, &DeviceSession::networkSearchFinished, this,
            &NetworkSearchDialog::searchFinished);
}

void NetworkSearchDialog::listRemembered()
{
    // Without the blocker, each new item's setCheckState would raise itemChanged, and
    // everySearchChanged would index remembered_ and save while the tree is only half built.
    const QSignalBlocker quiet(tv_networks);
    tv_networks->clear();
    for (const RememberedNetwork& network : remembered_) {
        auto* item = new QTreeWidgetItem(tv_networks, {text(network.entry)});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(EverySearchColumn, network.everySearch ? Qt::Checked : Qt::Unchecked);
    }
}

void NetworkSearchDialog::showFault(const QString& fault)
{
    l_networks_fault->setText(fault);
    // Read out as soon as it appears, not only when the label is reached.
    e_networks->setAccessibleDescription(fault);
    // An empty fault hides the label and clears the field's accessible description.
    l_networks_fault->setVisible(!fault.isEmpty());
}

void NetworkSearchDialog::searchClicked()
{
    // The whole field is parsed at once, so one bad entry rejects them all and leaves both the
    // list and the session unchanged.
    const ParsedSearchEntries parsed = parse_search_entries(e_networks->text().toStdString());
    if (!parsed.fault.empty()) {
        showFault(text(parsed.fault));
        return;
    }
    showFault({});
    // Entries already remembered are matched by their text and never added twice. A new entry
    // starts unticked, so it is searched now but not with every search.
    for (const SearchEntry& entry : parsed.entries) {
        const bool known =
            std::any_of(remembered_.begin(), remembered_.end(),
                        [&](const auto& network) { return network.entry == entry.text; });
        if (!known)
            remembered_.push_back({entry.text, false});
    }
    // Saved before the session searches, so a new entry is kept even if its search fails.
    rememberAndApply();
    listRemembered();
    // The status counts what search_addresses returns for the entries, not the entries themselves.
    const std::size_t addresses = search_addresses(parsed.entries).size();
    l_networks_status->setText(QStringLiteral("Searching %1 addresses...").arg(addresses));
    session_.searchNetworks(parsed.entries);
}

void NetworkSearchDialog::searchFinished(int sent, int failed, const std::string& lastError)
{
    QString status =
        QStringLiteral("Searched %1 addresses: the devices that answer are listed.").arg(sent);
    // However many addresses failed, only lastError, a single message, is shown, and it is read in
    // the local 8-bit encoding.
    if (failed > 0)
        status = QStringLiteral("Searched %1 addresses; %2 could not be searched: %3")
                     .arg(sent)
                     .arg(failed)
                     .arg(QString::fromLocal8Bit(lastError.c_str()));
    l_networks_status->setText(status);
}

void NetworkSearchDialog::everySearchChanged(QTreeWidgetItem* item, int column)
{
    // The row in the tree is also the index in remembered_, because listRemembered builds both in
    // the same order. Another column, or an item that is not top-level, is ignored.
    const int row = tv_networks->indexOfTopLevelItem(item);
    if (column != EverySearchColumn || row < 0)
        return;
    remembered_[static_cast<std::size_t>(row)].everySearch =
        item->checkState(EverySearchColumn) == Qt::Checked;
    rememberAndApply();
}

void NetworkSearchDialog::removeClicked()
{
    // Rebuilt from the unselected rows rather than erased in place, so the row indexes stay valid
    // during the walk. For example, with rows 0 to 3 and rows 1 and 3 selected, rows 0 and 2 are
    // kept.
    std::vector<RememberedNetwork> kept;
    for (int row = 0; row < tv_networks->topLevelItemCount(); ++row)
        if (!tv_networks->topLevelItem(row)->isSelected())
            kept.push_back(remembered_[static_cast<std::size_t>(row)]);
    remembered_ = std::move(kept);
    rememberAndApply();
    listRemembered();
}

void NetworkSearchDialog::rememberAndApply()
{
    // Saved first, then handed to the session, so settings and the session always see the same
    // list.
    saveRememberedNetworks(remembered_);
    applyRememberedNetworks(session_, remembered_);
}

} // namespace nimbrel
