#pragma once
// Where a search goes, in words for the user: the interfaces a limited broadcast leaves through
// (up, able to broadcast, not loopback, with an IPv4 address), or the one address it is sent to.

#include <QString>
#include <QStringList>

#include <string>

namespace nimbrel {

// What the user reads once a search had no answer: why devices may not answer, how to reach
// those behind a router (pastARouter: the front end's own way, "use ..."), and where the search
// went.
QString noAnswerHint(const std::string& broadcastAddress, const QString& pastARouter);

} // namespace nimbrel
