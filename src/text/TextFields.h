#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace velorix {

/// Appends the pieces of `text` between occurrences of `separator` to `list`
/// and returns the list's count afterwards. Every separator ends a piece, an
/// empty one too; a trailing empty piece is dropped. The list is not cleared.
int SplitString(QStringList &list, const QString &text, QChar separator);

/// Returns `text` without any occurrence of any character of `chars`.
QString RemoveChars(const QString &text, const QString &chars);

} // namespace velorix
