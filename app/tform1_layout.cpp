// Construction of the main window: the title band, the device list with its menu, the settings
// panel and the pop-over, with their names, texts and places. Places are fixed; on resize only
// the list grows.

#include "app/device_list_menu.h"
#include "app/device_list_panel.h"
#include "app/info_popover.h"
#include "app/network_search_dialog.h"
#include "app/rollout_close_guard.h"
#include "app/settings_panel.h"
#include "app/tform1.h"
#include "app/widget_factory.h"
#include "session/device_session.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace nimbrel {

namespace {

constexpr int kClientWidth = 989;
constexpr int kClientHeight = 607;
constexpr int kTitleHeight = 49;
constexpr int kConfigWidth = 370;

} // namespace

TForm1::TForm1(DeviceSession& session, Options options, QWidget* parent)
    : QWidget(parent), session_(session), servers(session.devices())
{
    setObjectName(QStringLiteral("Form1"));
    resize(kClientWidth, kClientHeight);

    createTitleBand();
    panel_list = new DeviceListPanel(session_, this);
    listMenu_ = new DeviceListMenu(servers, *panel_list, this);
    panel_config = new SettingsPanel(this);
    MultiView1 = new InfoPopover(
        [this](int column, int row) { return grid_infoGetValue(column, row); }, this);
    describe(
        {{MultiView1, "Device information", "Details of the device whose button was pressed"}});
    new RolloutCloseGuard(session_.rollout(), this);
    // The networks the user asked to include in every search, from the last run on.
    applyRememberedNetworks(session_, loadRememberedNetworks());

    timer_refresh = new QTimer(this);
    timer_refresh->setObjectName(QStringLiteral("timer_refresh"));
    timer_refresh->setInterval(options.refreshIntervalMs);

    connectHandlers();
    // The keyboard walks the list first, then the settings from top to bottom.
    const QList<QWidget*> chain = panel_list->focusChain() + panel_config->focusChain();
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    layoutRegions();

    setWindowTitle(QStringLiteral("Talvonex Nimbrel (v2.1)"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/nimbrel.svg")));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    timer_refresh->start();
}

void TForm1::createTitleBand()
{
    panel_top = make<QFrame>(this, "panel_top");
    panel_top->setStyleSheet(QStringLiteral(
        "QFrame#panel_top { background-color: #003377; border: 1px solid #CCCCCC; }"));
    label_top = makeLabel(panel_top, "label_top", {}, "Web Server Network Search", Qt::AlignCenter);
    label_top->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label_top->installEventFilter(this);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRegions();
}

void TForm1::layoutRegions()
{
    const int w = width();
    const int below = height() - kTitleHeight;
    panel_top->setGeometry(0, 0, w, kTitleHeight);
    label_top->setGeometry(0, 0, w, kTitleHeight);

    const int listWidth = std::max(0, w - kConfigWidth);
    panel_list->setGeometry(0, kTitleHeight, listWidth, below);
    panel_list->layOutContents();

    panel_config->setGeometry(listWidth, kTitleHeight, kConfigWidth, below);
    panel_config->layOutContents();
}

} // namespace nimbrel
