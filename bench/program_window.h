#pragma once
// The real window as the program makes it (its endpoint, pause and waits), for the benchmarks that
// run it in the virtual LAN's tool namespace: found devices listed, a roll-out started.

#include "app/tform1.h"

namespace nimbrel {
class WifiRolloutDialog;
}

namespace nimbrel::bench {

// The program's options, without the periodic search: the benchmark searches when it means to.
TForm1::Options programOptions();

// Shows the window (binding port 12340), searches once and waits until the registry lists that
// many devices; throws when it cannot.
void showAndList(TForm1& form, const DeviceRegistry& servers, int devices);

// "Configure Wi-Fi on several devices..." on every listed device, with a network, its password
// and the admin password of the simulated devices typed in; every question answers OK.
WifiRolloutDialog* openFilledRolloutDialog(TForm1& form);

} // namespace nimbrel::bench
