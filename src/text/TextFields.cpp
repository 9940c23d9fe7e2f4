/*
 * Two string helpers that each walk the text once. Splitting "a,,b," on ',' appends "a", "", "b";
 * empty text appends nothing.
 */
#include "TextFields.h"

namespace velorix {

int SplitString(QStringList &list, const QString &text, QChar separator)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == separator) {
            list << text.mid(start, i - start);
            start = i + 1;
        }
    }
    // Only a non-empty rest becomes a piece, which drops the trailing empty piece.
    if (start < text.size())
        list << text.mid(start);
    return int(list.size());
}

QString RemoveChars(const QString &text, const QString &chars)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!chars.contains(c))
            result.append(c);
    }
    return result;
}

} // namespace velorix
