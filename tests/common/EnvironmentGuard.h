#pragma once

#include <QByteArray>

#include <optional>

namespace velorix::test {

/// Sets (or unsets) an environment variable for one scope and puts back what
/// was there before, unset included, so no test leaks into the next.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const char *name, const std::optional<QByteArray> &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        set(value);
    }
    ~EnvironmentGuard() { set(m_previous); }

    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name.constData(), *value);
        else
            qunsetenv(m_name.constData());
    }

    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace velorix::test
