#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

namespace velorix {

/// Splits the record strings the course shell sends: fields joined by ";".
class TDBParser
{
public:
    using SplitFunction = std::function<int(QStringList &, const QString &, QChar)>;

    explicit TDBParser(SplitFunction split) : m_split(std::move(split)) {}

    /// Splits `text` on ";" into `list` and returns the list's count.
    int Parse(QStringList &list, const QString &text) const
    {
        return m_split(list, text, QLatin1Char(';'));
    }

private:
    SplitFunction m_split;
};

} // namespace velorix
