#pragma once

#include <QLoggingCategory>

namespace velorix {

/// "velorix.command": the course shell's commands as they run and fail.
/// Informational messages and above are shown unless the rules say otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcCommand)

} // namespace velorix
