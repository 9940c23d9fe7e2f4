#pragma once

#include <QString>
#include <QHash>

namespace velorix {

/// Read access to the program's settings. Keys compare without case, as the
/// settings file has always been read.
class Settings
{
public:
    virtual ~Settings() = default;

    /// Returns the value of `key` in `section`, or `defaultValue` when the key is absent.
    virtual QString value(const QString &section, const QString &key,
                          const QString &defaultValue = QString()) const = 0;
};

/// Settings held in memory: the defaults when no file is read, and tests.
class MemorySettings : public Settings
{
public:
    void setValue(const QString &section, const QString &key, const QString &value);
    QString value(const QString &section, const QString &key,
                  const QString &defaultValue = QString()) const override;

private:
    static QString slot(const QString &section, const QString &key);
    QHash<QString, QString> m_values;
};

} // namespace velorix
