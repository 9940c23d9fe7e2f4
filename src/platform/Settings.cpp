/*
 * Keeps settings in a hash under one lower-cased key per section and key pair, so lookups ignore
 * case.
 */
#include "Settings.h"

namespace velorix {

QString MemorySettings::slot(const QString &section, const QString &key)
{
    // For example "Main" and "Mode" become "main\nmode".
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}

void MemorySettings::setValue(const QString &section, const QString &key, const QString &value)
{
    m_values.insert(slot(section, key), value);
}

QString MemorySettings::value(const QString &section, const QString &key,
                              const QString &defaultValue) const
{
    return m_values.value(slot(section, key), defaultValue);
}

} // namespace velorix
