#pragma once

#include <QString>

#include <stdexcept>

namespace velorix::db {

/// Every failure of the engine components is raised as this error. `code` is
/// the SQL engine's result code where there is one, 0 for a misuse of a component.
class EngineError : public std::runtime_error
{
public:
    explicit EngineError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_code(code) {}

    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace velorix::db
