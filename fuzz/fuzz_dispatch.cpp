// The window's datagram path: every record of the input reaches TForm1::serverUDPRead from one of
// a few fixed senders, interleaved with the row selections, pop-over reads and writes a user
// makes. Checked after every datagram: the list is the registry's order, one announcement lists
// at most its own sender once, and a verdict is taken only from the device written to, once.
// The endpoint binds loopback and writes to a loopback address nobody listens on.

#include "app/device_list_model.h"
#include "app/device_list_view.h"
#include "app/message_dialog.h"
#include "app/text_conversion.h"
#include "app/tform1.h"
#include "fuzz_support.h"
#include "net/protocol.h"
#include "session/device_session.h"
#include "udp_socket.h"
#include "util/text.h"
#include "window_widgets.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace {

using namespace nimbrel;
using fuzzing::Record;
using nimbrel::testing::child;

// Close neighbours and far-apart networks, so the wrapped order of the list is exercised.
constexpr std::array<const char*, 8> kSenders = {"10.0.0.1",     "10.0.0.2",       "10.0.0.3",
                                                 "10.0.0.4",     "172.16.0.9",     "130.0.0.1",
                                                 "192.168.1.20", "255.255.255.254"};

struct Window {
    DeviceRegistry servers;
    DeviceSession* session = nullptr;
    TForm1* form = nullptr;
    bool painted = false; // painting halves the speed: at most one row per input
};

Window& window()
{
    static Window instance;
    return instance;
}

// The verdict a text carries for the device it is awaited from, straight from the protocol's
// words rather than from the dispatcher's own helpers: the announcement or settings-reply word
// anywhere makes it something else, and of the verdict words "Error" wins over "Success". Every
// word counts wherever it stands and only in its own case.
std::optional<Verdict> expected_verdict(std::string_view text)
{
    const auto has = [text](const char* word) { return text.find(word) != std::string_view::npos; };
    if (has(kAnnouncementWord) || has(kSettingsReplyWord))
        return std::nullopt;
    if (has(kErrorVerdict))
        return Verdict::Error;
    if (has(kSuccessVerdict))
        return Verdict::Success;
    return std::nullopt;
}

// The registry's order as its rule states it: a new address goes before the first listed one
// it sorts below by the wrapped difference.
void insert_expected(std::vector<std::string>& order, const std::string& sender)
{
    if (std::find(order.begin(), order.end(), sender) != order.end())
        return;
    const AddressValue value = ip_to_int(sender);
    const auto position = std::find_if(order.begin(), order.end(), [value](const auto& listed) {
        return ip_distance(value, ip_to_int(listed)) < 0;
    });
    order.insert(position, sender);
}

void check_registry(const Window& w, const std::vector<std::string>& order,
                    const std::set<std::string>& senders)
{
    const DeviceRegistry& servers = w.servers;
    FUZZ_CHECK(servers.count() <= static_cast<int>(senders.size()));
    FUZZ_CHECK(servers.count() == static_cast<int>(order.size()));
    FUZZ_CHECK(w.form->listModel()->rowCount() == servers.count());
    FUZZ_CHECK(w.form->selectedPosition() < servers.count());
    std::set<std::string> ips;
    for (int i = 0; i < servers.count(); ++i) {
        const WebServer& record = servers.at(i);
        FUZZ_CHECK(ips.insert(record.ip).second);
        FUZZ_CHECK(record.ip == order[static_cast<std::size_t>(i)]);
        FUZZ_CHECK(record.address == ip_to_int(record.ip));
    }
}

// Showing a record's settings writes the widgets back into it; texts the window does not
// replace on purpose must survive that round trip byte for byte.
void show_and_check(TForm1& form, DeviceRegistry& servers)
{
    const int row = form.selectedPosition();
    if (row < 0)
        return;
    const WebServer before = servers.at(row);
    form.showSettings();
    const WebServer& after = servers.at(row);
    FUZZ_CHECK(after.w_ssid == before.w_ssid);
    FUZZ_CHECK(after.w_pass == before.w_pass);
    if (!contains(before.w_ap, "yes")) {
        FUZZ_CHECK(after.w_ip == before.w_ip);
        FUZZ_CHECK(after.w_mask == before.w_mask);
        FUZZ_CHECK(after.w_gw == before.w_gw);
    }
    if (is_quorix(before)) {
        FUZZ_CHECK(after.eth_ip == before.eth_ip);
        FUZZ_CHECK(after.eth_mask == before.eth_mask);
        FUZZ_CHECK(after.eth_gw == before.eth_gw);
    }
}

void paint_row(TForm1& form, const QModelIndex& index)
{
    static QImage image(320, DeviceListView::kRowHeight, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(child<DeviceListView>(form, "list"));
    option.rect = image.rect();
    child<DeviceListView>(form, "list")->itemDelegate()->paint(&painter, option, index);
}

// The row as the user sees it: its caption, painted by the list's delegate, and its pop-over.
void read_row(Window& w, const WebServer& record, const QModelIndex& index, bool paint)
{
    TForm1& form = *w.form;
    const QString caption = index.data().toString();
    FUZZ_CHECK(caption.startsWith(fromBytes(record.ip + " (")));
    FUZZ_CHECK(caption.contains(fromBytes(record.model)));
    if (paint && !std::exchange(w.painted, true))
        paint_row(form, index);

    form.infoButtonMouseEnter(index.row());
    form.MultiView1StartShowing();
    FUZZ_CHECK(form.grid_infoGetValue(1, 0) == fromBytes(record.model));
    FUZZ_CHECK(form.grid_infoGetValue(1, 4) == fromBytes(record.user));
}

// Control byte: bits 0-2 the sender, bits 3-4 what the user does next (nothing selected: a
// write to the row), bits 5-7 the row (all three set: also paint it).
void user_action(Window& w, std::uint8_t control)
{
    TForm1& form = *w.form;
    if (w.servers.count() == 0)
        return;
    const int row = (control >> 5) % w.servers.count();
    const QModelIndex index = form.listModel()->index(row, 0);
    switch ((control >> 3) & 3) {
    case 0:
        w.session->write(w.servers.at(row), WriteSettings{}, "");
        FUZZ_CHECK(w.session->writeTarget() == w.servers.at(row).ip);
        break;
    case 1:
        child<DeviceListView>(form, "list")->setCurrentIndex(index);
        show_and_check(form, w.servers);
        break;
    case 2:
        child<DeviceListView>(form, "list")->setCurrentIndex(index);
        form.listItemClick(row);
        break;
    case 3:
        read_row(w, w.servers.at(row), index, (control >> 5) == 7);
        break;
    }
}

// What one datagram set off, as the session reported it.
struct Reported {
    int added = 0;
    std::string addedIp;
    int verdicts = 0;
    int removed = 0;
};

// Hands the datagram to the window and checks what it set off against the state before it.
void dispatch_and_check(Window& w, const std::string& bytes, const std::string& sender,
                        std::vector<std::string>& order)
{
    DeviceSession& session = *w.session;
    const std::string target = session.writeTarget();
    const int before = w.servers.count();
    Reported reported;
    QObject watch;
    QObject::connect(&session, &DeviceSession::deviceAdded, &watch, [&](int position) {
        ++reported.added;
        reported.addedIp = w.servers.at(position).ip;
    });
    QObject::connect(&session, &DeviceSession::writeVerdict, &watch,
                     [&reported] { ++reported.verdicts; });
    QObject::connect(&session, &DeviceSession::deviceRemoved, &watch,
                     [&reported] { ++reported.removed; });

    w.form->serverUDPRead(Datagram{bytes, sender, 0});

    // An announcement lists at most one device: its sender.
    FUZZ_CHECK(reported.added <= 1);
    FUZZ_CHECK(reported.added == 0 || reported.addedIp == sender);
    FUZZ_CHECK(w.servers.count() == before + reported.added - reported.removed);
    if (reported.added == 1)
        insert_expected(order, sender);
    // A verdict is taken from the device written to and from no one else, once.
    const std::optional<Verdict> carried = expected_verdict(bytes);
    const bool awaited = !target.empty() && sender == target && carried.has_value();
    FUZZ_CHECK(reported.verdicts == (awaited ? 1 : 0));
    if (reported.verdicts == 0) {
        FUZZ_CHECK(reported.removed == 0);
        return;
    }
    FUZZ_CHECK(session.writeTarget().empty());
    // Saved, the device restarts and leaves the list; refused, it stays.
    if (carried == Verdict::Success) {
        FUZZ_CHECK(session.devices().find(sender) == nullptr);
        std::erase(order, sender);
    } else {
        FUZZ_CHECK(reported.removed == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps argc and argv for the application's lifetime and may take arguments out of them:
    // give it its own rather than libFuzzer's.
    static int argc = 1;
    static char name[] = "fuzz_dispatch";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);

    setMessageDialogHook(
        [](const QString&, DialogKind, DialogButtons) { return DialogAnswer::Cancel; });
    // Writes go to 127.0.0.3, where nothing listens; nothing is ever received.
    SessionOptions options;
    options.endpoint = {"127.0.0.1", testing::freeLoopbackPort(), "127.0.0.3"};
    options.sendPauseMs = 0;
    Window& w = window();
    w.session = new DeviceSession(w.servers, options);
    w.session->activate();
    w.form = new TForm1(*w.session);
    child<QTimer>(*w.form, "timer_refresh")->stop();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Window& w = window();
    TForm1& form = *w.form;
    // Every input starts from an empty list and no write awaiting a verdict, so a finding
    // replays from its input alone.
    if (!w.session->writeTarget().empty())
        form.serverUDPRead(Datagram{kErrorVerdict, w.session->writeTarget(), 0});
    form.MenuItem1Click();
    w.painted = false;
    std::vector<std::string> order;
    std::set<std::string> senders;

    for (const Record& record : fuzzing::split_records(fuzzing::as_text(data, size))) {
        const std::string sender = kSenders[record.control & 7];
        senders.insert(sender);
        dispatch_and_check(w, std::string(record.bytes), sender, order);
        check_registry(w, order, senders);

        user_action(w, record.control);
        check_registry(w, order, senders);
    }
    QCoreApplication::sendPostedEvents();
    return 0;
}
