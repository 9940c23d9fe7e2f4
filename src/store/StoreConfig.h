#pragma once

#include <QString>

namespace velorix {

class Settings;

/// Where the user database lies and the secrets the store works with.
struct StoreConfig
{
    QString databasePath;
    QString databasePassword;
    /// Key of the string cipher for stored passwords and the remembered login.
    QString cipherKey;
    /// A libpq connection string or URI; when set, the store lives on that
    /// server and databasePath and databasePassword are not used.
    QString databaseServer;
    /// Bounds connecting to the server and each statement on it.
    int serverTimeoutMs = 3000;

    bool onServer() const { return !databaseServer.isEmpty(); }
    /// The store's location for messages: the file, or the server with any
    /// password masked.
    QString location() const;

    /// The installation's database below `appDir`, secrets from `settings`
    /// (their defaults where the settings hold none).
    static StoreConfig forAppDir(const QString &appDir, const Settings &settings);
    /// The database file `path`, secrets from `settings`.
    static StoreConfig forFile(const QString &path, const Settings &settings);
    /// The database file `path` as the command-line tools open it: the
    /// default secrets, the password from the environment variable
    /// VELORIX_DB_PASSWORD when it is set and not empty.
    static StoreConfig forTool(const QString &path);
    /// The server `conninfo` as the command-line tools reach it.
    static StoreConfig forServer(const QString &conninfo);
};

} // namespace velorix
