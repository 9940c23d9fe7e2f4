#include "ShellCommandObjects.h"

#include "CommandLog.h"
#include "SharedState.h"

#include <StoreConfig.h>
#include <uDBTransaction.h>

#include <exception>

namespace velorix {

namespace {
// The catalogue's tables are constant and implicitly shared: each command's
// own instance is a copy of these, which costs a few reference counts instead
// of building every table again.
const TMediaObjects &catalogueTables()
{
    static const TMediaObjects tables;
    return tables;
}
} // namespace

ShellCommandObjects::ShellCommandObjects(const SharedState &state, const Settings &settings)
    : Media(catalogueTables())
{
    const StoreConfig config = StoreConfig::forAppDir(state.AppDir, settings);
    CipherKey = config.cipherKey;
    if (!state.DatabaseAvailable)
        return;
    try {
        Transaction = std::make_unique<TDBTransaction>(config);
    } catch (const std::exception &e) {
        // The database commands answer their failure; the others need no database.
        m_databaseFailed = true;
        qCWarning(lcCommand).noquote() << "database not opened for this command:" << e.what();
    }
}

ShellCommandObjects::~ShellCommandObjects() = default;

CommandObjectsFactory ShellCommandObjects::factory(const Settings &settings)
{
    return [&settings](const SharedState &state) {
        return std::make_unique<ShellCommandObjects>(state, settings);
    };
}

} // namespace velorix
