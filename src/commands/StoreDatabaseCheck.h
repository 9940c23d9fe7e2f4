#pragma once

#include "StartupChecks.h"

#include <uChecker.h>

namespace velorix {

class Settings;
struct SharedState;

/// Start-up's database check through the store's checker: the installation's
/// database below `AppDir`, with the password from the settings.
class StoreDatabaseCheck : public DatabaseCheck
{
public:
    /// `state` and `settings` must outlive the check; `AppDir` is read when
    /// the check runs.
    StoreDatabaseCheck(const SharedState &state, const Settings &settings);

    bool CheckDatabase(const QStringList &tables) override;

private:
    const SharedState &m_state;
    const Settings &m_settings;
    TChecker m_checker;
};

} // namespace velorix
