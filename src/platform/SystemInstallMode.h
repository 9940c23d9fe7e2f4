#pragma once

#include "InstallModeSource.h"

namespace velorix {

/// The install mode in the machine-wide settings: value "InstallMode" of
/// "Quorvane"/"velorix_8_kvelta" in the system scope (the registry under
/// HKEY_LOCAL_MACHINE on Windows, /etc/xdg/Quorvane/velorix_8_kvelta.conf on
/// Linux). Opened for reading only, so ordinary users read it as well as the
/// installer that wrote it.
class SystemInstallMode : public InstallModeSource
{
public:
    /// Reads the system scope.
    SystemInstallMode() = default;
    /// Reads an INI file of the same layout instead (installation checks, tests).
    explicit SystemInstallMode(const QString &iniFile);

    QString ReadInstallMode() const override;

private:
    QString m_iniFile;
};

} // namespace velorix
