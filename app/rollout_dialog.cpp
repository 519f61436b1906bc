/*
 * Lets the user check devices from the registry and start one RolloutRun that writes the same
 * Wi-Fi values to each of them, then shows each device's result for copying or export. devices_
 * keeps a copy of each listed device in tree row order, and rolloutRows_ maps the run's device
 * index to its tree row, so the run's deviceStarted, deviceFinished and finished signals find
 * their rows. The dialog goes one way only, from editable to running to done_; after that nothing
 * is listed or started again. A timer refreshes the progress while running, and the
 * devices-at-a-time choice is kept in QSettings.
 */
#include "app/rollout_dialog.h"

#include "app/device_list_model.h"
#include "app/file_export.h"
#include "app/message_dialog.h"
#include "app/text_conversion.h"
#include "app/widget_factory.h"
#include "devices/device_export.h"
#include "devices/device_registry.h"
#include "session/rollout_run.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbrel {

namespace {

// The bar and the progress text refresh four times a second while a roll-out runs.
constexpr int kProgressTickMs = 250;
// Used when no value, or no number, is stored for devices at a time.
constexpr int kDefaultDevicesAtATime = 8;
const char* const kDevicesAtATimeKey = "rollout/devicesAtATime";

// The dialog's choices kept for the next roll-out, in the user's own configuration (the
// application's organisation and name, set by the program, say where).
QSettings rememberedChoices()
{
    return QSettings();
}

// The number remembered, within what the roll-out takes; anything else there gives the default.
int rememberedDevicesAtATime()
{
    bool number = false;
    const int value = rememberedChoices().value(QLatin1String(kDevicesAtATimeKey)).toInt(&number);
    // For example, a stored 0 becomes 1, and a stored text that is not a number gives 8.
    return number ? std::clamp(value, 1, RolloutRun::kMaxDevicesAtATime) : kDefaultDevicesAtATime;
}

// A label for texts that carry what devices send: shown as plain text, and never wider than the
// dialog gives it, so no device text can resize the dialog.
QLabel* makeDeviceTextLabel(QWidget* parent, const char* name)
{
    auto* label = make<QLabel>(parent, name);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLineEdit* makePasswordEdit(QWidget* parent, const char* name, const char* accessibleName)
{
    auto* edit = makeEdit(parent, name, {}, accessibleName);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QString secondsText(int milliseconds)
{
    // Rounds up to whole seconds: 1 ms and 1000 ms both give 1, 1001 ms gives 2, and 0 gives 0.
    return QStringLiteral("about %1 s left").arg((milliseconds + 999) / 1000);
}

// One at a time: the device being written. Several: how many are in flight, and from which to
// which in list order.
QString progressText(const RolloutRun& rollout)
{
    const QString total = QString::number(rollout.deviceCount());
    const QString left = secondsText(rollout.millisecondsLeft());
    // With one device at a time, currentDevice is the device being written; indexes are zero-based
    // and shown one-based.
    if (rollout.devicesAtATime() == 1) {
        const int index = rollout.currentDevice();
        return QStringLiteral("Device %1 of %2: %3, %4")
            .arg(QString::number(index + 1), total, deviceCaption(rollout.device(index)), left);
    }
    const std::vector<int> inFlight = rollout.devicesInFlight();
    // Several at a time can leave a moment with none in flight, between one device ending and the
    // next starting.
    if (inFlight.empty())
        return QStringLiteral("No device in flight, next is %1 of %2, %3")
            .arg(QString::number(rollout.currentDevice() + 1), total, left);
    // The front and back of devicesInFlight are shown as a range: {4, 5, 7} of 20 reads "3 devices
    // in flight (5 to 8 of 20)".
    const QString first = QString::number(inFlight.front() + 1);
    if (inFlight.size() == 1)
        return QStringLiteral("1 device in flight (%1 of %2), %3").arg(first, total, left);
    return QStringLiteral("%1 devices in flight (%2 to %3 of %4), %5")
        .arg(QString::number(inFlight.size()), first, QString::number(inFlight.back() + 1), total,
             left);
}

} // namespace

WifiRolloutDialog::WifiRolloutDialog(const DeviceRegistry& servers, RolloutRun& rollout,
                                     QWidget* parent)
    : QDialog(parent), rollout_(rollout)
{
    setObjectName(QStringLiteral("RolloutDialog"));
    setWindowTitle(QStringLiteral("Configure Wi-Fi on several devices"));
    // The widgets must exist before layOut and connectSignals. listDevices reads the filter edit,
    // and setRunning(false) then sets the idle state of every control.
    createWidgets();
    layOut();
    connectSignals();
    listDevices(servers);
    setRunning(false);
    // What every roll-out needs typed first; the filter is there for large sites.
    e_rollout_ssid->setFocus(Qt::OtherFocusReason);
}

void WifiRolloutDialog::createWidgets()
{
    e_rollout_filter = makeEdit(this, "e_rollout_filter", {}, "Filter the devices");
    e_rollout_filter->setPlaceholderText(QStringLiteral("Filter the devices"));
    e_rollout_filter->setClearButtonEnabled(true);

    tv_rollout_devices = make<QTreeWidget>(this, "tv_rollout_devices");
    tv_rollout_devices->setAccessibleName(QStringLiteral("Devices"));
    tv_rollout_devices->setRootIsDecorated(false);
    tv_rollout_devices->setUniformRowHeights(true);
    tv_rollout_devices->setHeaderLabels(
        {QStringLiteral("Device"), QStringLiteral("Note"), QStringLiteral("Result")});
    // The result column takes what is left, and the longest results (a check's message) fit.
    tv_rollout_devices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tv_rollout_devices->header()->setStretchLastSection(true);
    tv_rollout_devices->header()->setMinimumSectionSize(60);

    l_rollout_warning = makeDeviceTextLabel(this, "l_rollout_warning");
    l_rollout_warning->setWordWrap(true);
    l_rollout_warning->setStyleSheet(QStringLiteral("color: #b00020;"));

    e_rollout_ssid = makeEdit(this, "e_rollout_ssid", {}, "Network name (SSID)");
    cb_rollout_enc = make<QComboBox>(this, "cb_rollout_enc");
    cb_rollout_enc->setAccessibleName(QStringLiteral("Encryption"));
    cb_rollout_enc->addItems(
        {QStringLiteral("OPEN"), QStringLiteral("WEP"), QStringLiteral("WPA")});
    // Index 2 is WPA in the list just filled; typedValues passes the index, so this item order is
    // what the run receives.
    cb_rollout_enc->setCurrentIndex(2);
    e_rollout_pass = makePasswordEdit(this, "e_rollout_pass", "Wi-Fi password");
    e_rollout_admin_pass = makePasswordEdit(this, "e_rollout_admin_pass", "Admin password");
    sb_rollout_parallel = make<QSpinBox>(this, "sb_rollout_parallel");
    sb_rollout_parallel->setAccessibleName(QStringLiteral("Devices at a time"));
    // The same bounds rememberedDevicesAtATime clamps to, so a remembered value always fits.
    sb_rollout_parallel->setRange(1, RolloutRun::kMaxDevicesAtATime);
    sb_rollout_parallel->setValue(rememberedDevicesAtATime());

    pb_rollout = make<QProgressBar>(this, "pb_rollout");
    pb_rollout->setAccessibleName(QStringLiteral("Progress"));
    l_rollout_progress = makeDeviceTextLabel(this, "l_rollout_progress");
    l_rollout_summary = makeDeviceTextLabel(this, "l_rollout_summary");

    b_rollout_start = makeButton(this, "b_rollout_start", "Start");
    b_rollout_cancel = makeButton(this, "b_rollout_cancel", "Cancel");
    b_rollout_copy = makeButton(this, "b_rollout_copy", "Copy results");
    b_rollout_export = makeButton(this, "b_rollout_export", "Export results...");
    b_rollout_close = makeButton(this, "b_rollout_close", "Close");

    progressTick_ = new QTimer(this);
    // Started and stopped only by setRunning.
    progressTick_->setInterval(kProgressTickMs);
}

void WifiRolloutDialog::layOut()
{
    auto* values = new QFormLayout;
    values->addRow(QStringLiteral("Network name (SSID)"), e_rollout_ssid);
    values->addRow(QStringLiteral("Encryption"), cb_rollout_enc);
    values->addRow(QStringLiteral("Wi-Fi password"), e_rollout_pass);
    values->addRow(QStringLiteral("Admin password"), e_rollout_admin_pass);
    values->addRow(QStringLiteral("Devices at a time"), sb_rollout_parallel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b_rollout_start);
    buttons->addWidget(b_rollout_cancel);
    buttons->addStretch();
    buttons->addWidget(b_rollout_copy);
    buttons->addWidget(b_rollout_export);
    buttons->addWidget(b_rollout_close);

    auto* column = new QVBoxLayout(this);
    column->addWidget(e_rollout_filter);
    column->addWidget(tv_rollout_devices, 1);
    column->addWidget(l_rollout_warning);
    column->addLayout(values);
    column->addWidget(pb_rollout);
    column->addWidget(l_rollout_progress);
    column->addWidget(l_rollout_summary);
    column->addLayout(buttons);
    resize(900, 560);
}

QString WifiRolloutDialog::deviceKey(const WebServer& device)
{
    // The newlines keep the fields apart, so address "a" with identifier "bc" and address "ab"
    // with "c" give different keys. The same device on another interface also gets a different
    // key.
    return fromBytes(device.ip + '\n' + device.identifier + '\n' +
                     std::to_string(device.interface_index));
}

void WifiRolloutDialog::listDevices(const DeviceRegistry& servers)
{
    // Once started, the rows belong to the run and its results.
    if (rollout_.isRunning() || done_)
        return;
    // A box the user changed stays as it was for a device still listed as it was.
    QHash<QString, Qt::CheckState> chosen;
    for (int row = 0; row < tv_rollout_devices->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tv_rollout_devices->topLevelItem(row);
        // Disabled rows carry no choice of the user's and are skipped. devices_ still matches the
        // old rows here, because it is cleared only below.
        if (item->flags().testFlag(Qt::ItemIsEnabled))
            chosen.insert(deviceKey(devices_[static_cast<std::size_t>(row)]),
                          item->checkState(DeviceColumn));
    }
    // Blocked so the rebuild's setCheckState calls do not each run updateWarning; filterDevices at
    // the end runs it once.
    const QSignalBlocker quiet(tv_rollout_devices);
    tv_rollout_devices->clear();
    devices_.clear();
    for (int i = 0; i < servers.count(); ++i) {
        const WebServer& device = servers.at(i);
        auto* item = new QTreeWidgetItem(tv_rollout_devices);
        item->setText(DeviceColumn, deviceCaption(device));
        if (!is_rollout_readable(device)) {
            // Its settings cannot be read, so they could not be kept: it is never written.
            item->setText(NoteColumn, QStringLiteral("Older firmware: cannot be read"));
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
            // Clearing the check-state data removes the box altogether, rather than showing it
            // unchecked.
            item->setData(DeviceColumn, Qt::CheckStateRole, QVariant());
        } else if (!device.other_identifier.empty()) {
            // Both devices would take the messages meant for one of them.
            item->setText(NoteColumn,
                          QStringLiteral("Two devices answer from this address: not written"));
            item->setCheckState(DeviceColumn, Qt::Unchecked);
            // Unchecked and disabled, so chosenRows never picks it.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
        } else {
            if (is_access_point(device))
                item->setText(NoteColumn, QStringLiteral("Access point: checking it turns it off"));
            const Qt::CheckState byDefault = is_access_point(device) ? Qt::Unchecked : Qt::Checked;
            // A box the user set for the same key keeps its state; otherwise an access point
            // starts unchecked and every other device checked.
            item->setCheckState(DeviceColumn, chosen.value(deviceKey(device), byDefault));
        }
        // Each device gets a row, disabled ones too, so devices_[row] stays aligned with the tree.
        devices_.push_back(device);
    }
    // Applies the current filter to the new rows and works out the warning once.
    filterDevices(e_rollout_filter->text());
}

void WifiRolloutDialog::connectSignals()
{
    connect(e_rollout_filter, &QLineEdit::textChanged, this, &WifiRolloutDialog::filterDevices);
    // Only a check box changes which devices are chosen; the result texts a run writes do not.
    connect(tv_rollout_devices, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem*, int column) {
                if (column == DeviceColumn)
                    updateWarning();
            });
    connect(sb_rollout_parallel, &QSpinBox::valueChanged, this, [](int devices) {
        // Saved on every change, even if no roll-out is started.
        rememberedChoices().setValue(QLatin1String(kDevicesAtATimeKey), devices);
    });
    connect(b_rollout_start, &QPushButton::clicked, this, &WifiRolloutDialog::startClicked);
    connect(b_rollout_cancel, &QPushButton::clicked, this, &WifiRolloutDialog::cancelClicked);
    connect(b_rollout_copy, &QPushButton::clicked, this, &WifiRolloutDialog::copyResults);
    connect(b_rollout_export, &QPushButton::clicked, this, &WifiRolloutDialog::exportResults);
    connect(b_rollout_close, &QPushButton::clicked, this, &QDialog::close);
    connect(progressTick_, &QTimer::timeout, this, &WifiRolloutDialog::progressTicked);
    connect(&rollout_, &RolloutRun::deviceStarted, this, &WifiRolloutDialog::deviceStarted);
    connect(&rollout_, &RolloutRun::deviceFinished, this, &WifiRolloutDialog::deviceFinished);
    connect(&rollout_, &RolloutRun::finished, this, &WifiRolloutDialog::rolloutFinished);
}

void WifiRolloutDialog::filterDevices(const QString& needle)
{
    const std::string text = toBytes(needle);
    // Hidden rows keep their check state, but chosenRows leaves them out, so the filter narrows
    // what is written.
    for (int row = 0; row < tv_rollout_devices->topLevelItemCount(); ++row)
        tv_rollout_devices->topLevelItem(row)->setHidden(
            !device_matches(devices_[static_cast<std::size_t>(row)], text));
    updateWarning();
}

std::vector<int> WifiRolloutDialog::chosenRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < tv_rollout_devices->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tv_rollout_devices->topLevelItem(row);
        // Rows without a box read as unchecked, so the disabled rows are never chosen.
        if (!item->isHidden() && item->checkState(DeviceColumn) == Qt::Checked)
            rows.push_back(row);
    }
    return rows;
}

std::vector<WebServer> WifiRolloutDialog::chosenDevices() const
{
    std::vector<WebServer> chosen;
    for (int row : chosenRows())
        chosen.push_back(devices_[static_cast<std::size_t>(row)]);
    return chosen;
}

void WifiRolloutDialog::updateWarning()
{
    // The copies are held in chosen so that the pointers in records stay valid for the call.
    const std::vector<WebServer> chosen = chosenDevices();
    std::vector<const WebServer*> records;
    for (const WebServer& device : chosen)
        records.push_back(&device);
    // Each address returned is listed, joined with commas; when none is returned, the label is
    // cleared and hidden.
    const std::vector<std::string> shared = shared_static_wifi_addresses(records);
    QStringList addresses;
    for (const std::string& address : shared)
        addresses << fromBytes(address);
    l_rollout_warning->setText(
        addresses.isEmpty()
            ? QString()
            : QStringLiteral("Checked devices share a static Wi-Fi address (%1): they keep their "
                             "addresses and would clash on one network.")
                  .arg(addresses.join(QStringLiteral(", "))));
    l_rollout_warning->setVisible(!addresses.isEmpty());
}

WifiValues WifiRolloutDialog::typedValues() const
{
    return {e_rollout_ssid->text().toStdString(), cb_rollout_enc->currentIndex(),
            e_rollout_pass->text().toStdString()};
}

void WifiRolloutDialog::startClicked()
{
    // done_ makes the dialog single-use: after one run, Start does nothing.
    if (rollout_.isRunning() || done_)
        return;
    // The typed texts are checked as UTF-8 and, having passed, are plain ASCII: the same bytes
    // as the 8-bit texts the protocol carries.
    const WifiValues values = typedValues();
    const std::string adminPassword = e_rollout_admin_pass->text().toStdString();
    // The typed values are checked before the device choice; on a fault a warning is shown and
    // nothing starts.
    if (const auto fault = rollout_input_fault(values, adminPassword)) {
        MessageDialog(QString::fromStdString(*fault), DialogKind::Warning);
        return;
    }
    const std::vector<int> rows = chosenRows();
    if (rows.empty()) {
        MessageDialog(QStringLiteral("No device is checked"), DialogKind::Warning);
        return;
    }
    QString question = QStringLiteral("Put %1 device(s) on the Wi-Fi network \"%2\"? Each device "
                                      "restarts once its settings are saved.")
                           .arg(rows.size())
                           .arg(e_rollout_ssid->text());
    // The shared-address warning is added to the question, so the user confirms knowing about it.
    if (!l_rollout_warning->text().isEmpty())
        question += QStringLiteral("\n\n") + l_rollout_warning->text();
    if (MessageDialog(question, DialogKind::Confirmation, DialogButtons::OkCancel) !=
        DialogAnswer::Ok)
        return;

    // Both this and chosenDevices below come from chosenRows, so the run's device i sits in tree
    // row rolloutRows_[i].
    rolloutRows_ = rows;
    // The columns are set to Interactive before the run, so widths stay fixed while the results
    // change.
    fitColumnsToContents(false);
    for (int row : rows)
        tv_rollout_devices->topLevelItem(row)->setText(ResultColumn, QString());
    // The bar counts devices: its maximum is the number checked.
    pb_rollout->setRange(0, static_cast<int>(rows.size()));
    pb_rollout->setValue(0);
    finishedDevices_ = 0;
    setRunning(true);
    rollout_.start(chosenDevices(), values, adminPassword, sb_rollout_parallel->value());
}

void WifiRolloutDialog::cancelClicked()
{
    // The run is only asked to stop here; its finished signal comes later through rolloutFinished,
    // so the dialog stays in the running state until then.
    rollout_.cancel();
    b_rollout_cancel->setEnabled(false);
    showProgress();
}

void WifiRolloutDialog::reject()
{
    // Escape or the window's close button cancels a running roll-out instead of closing; the Close
    // button is disabled meanwhile.
    if (rollout_.isRunning()) {
        cancelClicked();
        return;
    }
    QDialog::reject();
}

void WifiRolloutDialog::setRunning(bool running)
{
    // What the roll-out was started with stays as it was until it ends, and it runs only once.
    // The rows stay enabled, so the results can be scrolled and read; only their boxes lock.
    const bool editable = !running && !done_;
    for (QWidget* input :
         std::initializer_list<QWidget*>{e_rollout_filter, e_rollout_ssid, cb_rollout_enc,
                                         e_rollout_pass, e_rollout_admin_pass, sb_rollout_parallel})
        input->setEnabled(editable);
    // Which devices are checked does not change here: no warning to work out again per row.
    const QSignalBlocker quiet(tv_rollout_devices);
    for (int row = 0; row < tv_rollout_devices->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tv_rollout_devices->topLevelItem(row);
        // Disabled rows are left as listDevices built them, with no box to unlock.
        if (item->flags().testFlag(Qt::ItemIsEnabled))
            item->setFlags(editable ? item->flags() | Qt::ItemIsUserCheckable
                                    : item->flags() & ~Qt::ItemIsUserCheckable);
    }
    b_rollout_start->setEnabled(editable);
    b_rollout_cancel->setEnabled(running);
    b_rollout_close->setEnabled(!running);
    b_rollout_copy->setEnabled(done_);
    b_rollout_export->setEnabled(done_);
    // The bar shows from the start on, the progress text only while running, and the summary only
    // when done.
    pb_rollout->setVisible(running || done_);
    l_rollout_progress->setVisible(running);
    l_rollout_summary->setVisible(done_);
    if (running)
        progressTick_->start();
    else
        progressTick_->stop();
}

void WifiRolloutDialog::fitColumnsToContents(bool fit)
{
    // Fitted, the columns measure every row again at each change of any: a roll-out changes the
    // results many times a second, so meanwhile they keep their widths and the last one stretches.
    tv_rollout_devices->header()->setSectionResizeMode(fit ? QHeaderView::ResizeToContents
                                                           : QHeaderView::Interactive);
}

void WifiRolloutDialog::deviceStarted(int index)
{
    // index is the run's device index, mapped through rolloutRows_ to its tree row.
    QTreeWidgetItem* item =
        tv_rollout_devices->topLevelItem(rolloutRows_[static_cast<std::size_t>(index)]);
    item->setText(ResultColumn, QStringLiteral("Writing..."));
    tv_rollout_devices->scrollToItem(item);
    showProgress();
}

void WifiRolloutDialog::deviceFinished(int index, const RolloutResult& result)
{
    tv_rollout_devices->topLevelItem(rolloutRows_[static_cast<std::size_t>(index)])
        ->setText(ResultColumn, fromBytes(rollout_result_text(result)));
    // Counted here and shown by the next tick: the bar repaints the dialog at once for every new
    // value, which for several devices ending together would hold the window's thread. Devices in
    // flight together end in any order.
    ++finishedDevices_;
    // Only the text updates here; the bar waits for the tick.
    showProgress();
}

void WifiRolloutDialog::progressTicked()
{
    // The bar catches up with finishedDevices_ once per tick.
    pb_rollout->setValue(finishedDevices_);
    showProgress();
}

void WifiRolloutDialog::showProgress()
{
    if (rollout_.isRunning())
        l_rollout_progress->setText(progressText(rollout_));
}

void WifiRolloutDialog::rolloutFinished()
{
    // Set before setRunning(false), so that call leaves only Copy, Export and Close usable.
    done_ = true;
    // Devices a cancel left unwritten say so too.
    for (std::size_t i = 0; i < rolloutRows_.size(); ++i)
        tv_rollout_devices->topLevelItem(rolloutRows_[i])
            ->setText(ResultColumn, fromBytes(rollout_result_text(rollout_.results()[i])));
    // Filled to the maximum even when a cancel left devices unwritten.
    pb_rollout->setValue(pb_rollout->maximum());
    l_rollout_summary->setText(
        QStringLiteral("Done: %1").arg(fromBytes(summary_text(summarize(rollout_.results())))));
    setRunning(false);
    // The columns are fitted again now that the results no longer change.
    fitColumnsToContents(true);
}

std::vector<RolloutRow> WifiRolloutDialog::resultRows() const
{
    std::vector<RolloutRow> rows;
    // Built from the run's devices in run order, so copy and export list exactly the devices the
    // run took, including those a cancel left unwritten.
    for (int i = 0; i < rollout_.deviceCount(); ++i) {
        const WebServer& device = rollout_.device(i);
        rows.push_back({device.ip, device.model, device.identifier,
                        rollout_.results()[static_cast<std::size_t>(i)]});
    }
    return rows;
}

void WifiRolloutDialog::copyResults()
{
    QGuiApplication::clipboard()->setText(fromBytes(rollout_results_text(resultRows())));
}

void WifiRolloutDialog::exportResults()
{
    exportToChosenFile(this, QStringLiteral("Export results"), QStringLiteral("wifi-results.csv"),
                       rollout_results_csv(resultRows()),
                       QStringLiteral("Could not export the results to %1: %2"));
}

} // namespace nimbrel
