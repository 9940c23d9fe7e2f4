#include "StoreConfig.h"

#include <Settings.h>

#include <QDir>

namespace velorix {

namespace {
const QString kSection = QStringLiteral("GeneralSettings");
}

StoreConfig StoreConfig::forFile(const QString &path, const Settings &settings)
{
    StoreConfig config;
    config.databasePath = path;
    config.databasePassword =
        settings.value(kSection, QStringLiteral("DatabasePassword"), QStringLiteral("lum_quarto_code"));
    config.cipherKey = settings.value(kSection, QStringLiteral("CipherKey"), QStringLiteral("ALPHA_MASK"));
    // An empty key would leave stored passwords readable; keep the default then.
    if (config.cipherKey.isEmpty())
        config.cipherKey = QStringLiteral("ALPHA_MASK");
    return config;
}

StoreConfig StoreConfig::forAppDir(const QString &appDir, const Settings &settings)
{
    return forFile(QDir(appDir).filePath(QStringLiteral("database/velorix_db.adb")), settings);
}

StoreConfig StoreConfig::forTool(const QString &path)
{
    MemorySettings settings;
    const QByteArray password = qgetenv("VELORIX_DB_PASSWORD");
    if (!password.isEmpty())
        settings.setValue(kSection, QStringLiteral("DatabasePassword"), QString::fromUtf8(password));
    return forFile(path, settings);
}

} // namespace velorix
