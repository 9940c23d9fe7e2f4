/*
 * Names each new session from a process-wide counter: Session_1, Session_2, …
 */
#include "TACRSession.h"

#include <atomic>

namespace velorix::db {

TACRSession::TACRSession()
{
    static std::atomic<int> counter{0};
    SessionName = QStringLiteral("Session_%1").arg(++counter);
}

} // namespace velorix::db
