#pragma once

#include <QString>
#include <QStringList>

namespace velorix {

/// Minimal string-to-string associative array: pairs in insertion order,
/// duplicate keys kept (never merged), lookup by exact, case-sensitive key.
/// Both arrays always hold count() entries.
class TAssocStringArray
{
public:
    /// Appends one pair.
    void Add(const QString &key, const QString &value);
    /// Value of the first pair, in insertion order, whose key equals `key`
    /// exactly; empty text when there is none.
    QString Get(const QString &key) const;
    /// Number of pairs, 0 for a new array.
    int count() const { return int(m_keys.size()); }

private:
    QStringList m_keys;
    QStringList m_values;
};

} // namespace velorix
