/*
 * Builds the StoreConfig values the store opens with. forAppDir, forTool and forServer all end in
 * forFile, so its fallbacks apply to every path. forServer then sets the server, and onServer() is
 * true for it.
 */
#include "StoreConfig.h"

#include <ServerConnection.h>
#include <Settings.h>
#include <IntegerText.h>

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
    // Trimmed, so a value of only spaces counts as no server and onServer() stays false.
    config.databaseServer = settings.value(kSection, QStringLiteral("DatabaseServer")).trimmed();
    const std::optional<qint32> timeout =
        toInt32(settings.value(kSection, QStringLiteral("DatabaseServerTimeoutMs")));
    // A missing, unreadable, zero or negative timeout keeps the 3000 ms default from the header.
    if (timeout && *timeout > 0)
        config.serverTimeoutMs = *timeout;
    return config;
}

StoreConfig StoreConfig::forAppDir(const QString &appDir, const Settings &settings)
{
    return forFile(QDir(appDir).filePath(QStringLiteral("database/velorix_db.adb")), settings);
}

StoreConfig StoreConfig::forTool(const QString &path)
{
    // These settings hold at most the password set below, so every other value takes the fallback
    // that forFile passes to value().
    MemorySettings settings;
    const QByteArray password = qgetenv("VELORIX_DB_PASSWORD");
    if (!password.isEmpty())
        settings.setValue(kSection, QStringLiteral("DatabasePassword"), QString::fromUtf8(password));
    return forFile(path, settings);
}

StoreConfig StoreConfig::forServer(const QString &conninfo)
{
    // The path is left empty because databasePath is not used on a server. The password and cipher
    // key are still read as the tools read them.
    StoreConfig config = forTool(QString());
    config.databaseServer = conninfo;
    return config;
}

QString StoreConfig::location() const
{
    return onServer() ? db::maskedConninfo(databaseServer) : databasePath;
}

} // namespace velorix
