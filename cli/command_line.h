#pragma once
// The command line of nimbrel-cli: a command and its options, checked for form only (numbers,
// addresses to talk to, the words of the on/off and encryption choices). The settings' own
// rules are the checks of "Send", made later on what the window would show.

#include "util/search_entries.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace nimbrel::cli {

enum class Command { Search, Get, Set, Restore, Rollout };
enum class Format { Table, Json, Csv };

// The settings set changes; what is not given stays as the device gave it. Texts are UTF-8 as
// typed.
struct SettingChanges {
    std::optional<bool> access_point;
    std::optional<std::string> ssid;
    std::optional<int> encryption; // the panel's index: 0 open, 1 WEP, 2 WPA
    std::optional<bool> wifi_dhcp;
    std::optional<std::string> wifi_ip;
    std::optional<std::string> wifi_mask;
    std::optional<std::string> wifi_gateway;
    std::optional<bool> ethernet_dhcp;
    std::optional<std::string> ethernet_ip;
    std::optional<std::string> ethernet_mask;
    std::optional<std::string> ethernet_gateway;
};

struct CommandLine {
    Command command = Command::Search;
    Format format = Format::Table;
    int waitMs = 3000;
    std::optional<int> expect;
    // Networks past a router searched too (--network), each address on its own.
    std::vector<SearchEntry> networks;
    bool withSecrets = false;
    QString output; // empty: standard output
    bool all = false;
    std::vector<std::string> addresses; // get and set: one; restore: those named
    QString file;                       // restore's backup file
    bool replacement = false;
    QString adminPasswordFile;
    QString wifiPasswordFile;
    SettingChanges changes;
    // rollout
    std::string ssid;
    int encryption = 2;
    QString filter;
    bool includeAccessPoints = false;
    bool yes = false;
    int devicesAtATime = 1;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Error;
    CommandLine command;
    QString helpTopic; // a command's name, or empty for the whole text
    QString error;     // what is wrong, for Action::Error
};

// arguments: the program's name first, as QCoreApplication::arguments() gives them.
ParsedCommandLine parse_command_line(const QStringList& arguments);

// The options a command takes, without their dashes: what its help and completion must name.
QStringList command_option_names(Command command);

} // namespace nimbrel::cli
