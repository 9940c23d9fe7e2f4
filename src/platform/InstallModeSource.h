#pragma once

#include <QString>

namespace velorix {

/// Where the installer recorded how the program was installed.
class InstallModeSource
{
public:
    virtual ~InstallModeSource() = default;

    /// Returns the recorded install mode as written, or empty text when nothing
    /// was recorded or it cannot be read. Never writes or creates anything.
    virtual QString ReadInstallMode() const = 0;
};

} // namespace velorix
