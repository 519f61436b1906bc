#pragma once
// The program's window (tests/support's ProgramWindow) brought to where a benchmark starts:
// found devices listed, a roll-out's dialog filled in.

#include "program_window.h"
#include "window_watch.h"

namespace nimbrel {
class WifiRolloutDialog;
}

namespace nimbrel::bench {

// The simulated devices' own admin password, the key of every write to them.
inline constexpr const char* kSimulatedAdminPassword = "1234";

// Searches once and waits until the registry lists that many devices; throws when it cannot.
void listDevices(testing::ProgramWindow& window, int devices);

// "Configure Wi-Fi on several devices..." on every listed device, with a network, its password,
// the admin password of the simulated devices and the devices at a time filled in; every question
// answers OK.
WifiRolloutDialog* openFilledRolloutDialog(TForm1& form, int devicesAtATime = 1);

} // namespace nimbrel::bench
