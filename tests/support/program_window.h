#pragma once
// The real window as the program makes it: endpoint on 0.0.0.0, port 12340, broadcasts to
// 255.255.255.255, with its registry and session, for the tests and benchmarks that run inside
// the virtual LAN's tool namespace, and the things a user does with it. On Linux it refuses to
// exist outside that namespace; on Windows scripts/test-windows starts it inside it.

#include "app/tform1.h"
#include "session/device_session.h"
#include "window_driver.h"
#include "window_widgets.h"

#include <QStringList>

#include <string>

namespace nimbrel::testing {

struct ProgramWindow {
    // Shown at once, so port 12340 is bound; throws when it cannot be.
    explicit ProgramWindow(int refreshIntervalMs = 10000, int sendPauseMs = 200);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool lists(const std::string& address) const { return servers.find(address) != nullptr; }
    bool lists(AddressValue address) const { return lists(int_to_ip(address)); }
    QStringList captions();
    // The listed addresses, in the list's order.
    QStringList addresses() const;

    // As the user does it: see WindowDriver.
    void clickRow(int row);
    void openPopover(int row);
    void clearList();
    void search();

    // First, so that no window exists outside the tool namespace.
    const bool inToolNamespace;
    DeviceRegistry servers;
    DeviceSession session;
    TForm1 form;
};

// While it lives, the offscreen platform's notes that it cannot raise a window or grab the
// keyboard (each time the pop-over opens) are dropped; every other message goes on to QTest.
class PlatformNotesFilter {
public:
    PlatformNotesFilter();
    ~PlatformNotesFilter();
    PlatformNotesFilter(const PlatformNotesFilter&) = delete;
    PlatformNotesFilter& operator=(const PlatformNotesFilter&) = delete;
};

} // namespace nimbrel::testing
