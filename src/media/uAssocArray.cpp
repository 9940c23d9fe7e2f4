#include "uAssocArray.h"

namespace velorix {

void TAssocStringArray::Add(const QString &key, const QString &value)
{
    m_keys.append(key);
    m_values.append(value);
}

QString TAssocStringArray::Get(const QString &key) const
{
    // Linear on purpose: the first of several equal keys wins.
    const qsizetype index = m_keys.indexOf(key);
    return index < 0 ? QString() : m_values.at(index);
}

} // namespace velorix
