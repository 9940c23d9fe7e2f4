#include "SystemInstallMode.h"

#include <QSettings>

namespace velorix {

SystemInstallMode::SystemInstallMode(const QString &iniFile)
    : m_iniFile(iniFile)
{
}

QString SystemInstallMode::ReadInstallMode() const
{
    static const QString key = QStringLiteral("InstallMode");
    // QSettings only reads until something is set, so neither the file nor
    // the registry key is created or opened for writing here.
    if (!m_iniFile.isEmpty()) {
        const QSettings settings(m_iniFile, QSettings::IniFormat);
        return settings.value(key).toString();
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                             QStringLiteral("Quorvane"), QStringLiteral("velorix_8_kvelta"));
    return settings.value(key).toString();
}

} // namespace velorix
