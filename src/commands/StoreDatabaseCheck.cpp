#include "StoreDatabaseCheck.h"

#include "SharedState.h"

#include <StoreConfig.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDatabase, "velorix.database")
}

namespace velorix {

StoreDatabaseCheck::StoreDatabaseCheck(const SharedState &state, const Settings &settings)
    : m_state(state)
    , m_settings(settings)
{
}

bool StoreDatabaseCheck::CheckDatabase(const QStringList &tables)
{
    QString reason;
    const bool ok = m_checker.CheckDatabase(StoreConfig::forAppDir(m_state.AppDir, m_settings),
                                            tables, &reason);
    // The user only sees that the database is unusable; the log says why.
    if (!ok)
        qCWarning(lcDatabase).noquote() << reason;
    return ok;
}

} // namespace velorix
