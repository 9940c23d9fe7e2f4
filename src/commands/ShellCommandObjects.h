#pragma once

#include "CommandObjects.h"

#include <uMediaTypes.h>

#include <memory>

namespace velorix {

class Settings;
class TDBTransaction;

/// The program's objects for one command: a media catalogue and, while the
/// database is available, a transaction that keeps the database open for the
/// length of the command.
class ShellCommandObjects : public CommandObjects
{
public:
    /// Opens the database when `state.DatabaseAvailable`. When it cannot be
    /// opened (it passed the start-up check but went bad since), the objects
    /// are made without a transaction and DatabaseFailed() is set, so the
    /// commands that need no database still run; nothing is raised.
    ShellCommandObjects(const SharedState &state, const Settings &settings);
    ~ShellCommandObjects() override;

    TMediaObjects Media;
    /// Null while the database is not available or could not be opened.
    std::unique_ptr<TDBTransaction> Transaction;
    /// The string cipher's key from the settings, for the remembered login.
    QString CipherKey;

    /// True when the database is available but could not be opened for this command.
    bool DatabaseFailed() const { return m_databaseFailed; }

    /// A factory making these objects with `settings`, which must outlive it.
    static CommandObjectsFactory factory(const Settings &settings);

private:
    bool m_databaseFailed = false;
};

} // namespace velorix
