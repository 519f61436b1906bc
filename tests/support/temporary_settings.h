#pragma once
// What the window remembers between runs (QSettings in the user's scope) kept in a folder of the
// test's own while it lives: a test never reads the user's choices nor leaves its own behind.

#include <QSettings>
#include <QTemporaryDir>

namespace nimbrel::testing {

class TemporarySettings {
public:
    TemporarySettings()
    {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder_.path());
    }
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

private:
    QTemporaryDir folder_;
};

} // namespace nimbrel::testing
