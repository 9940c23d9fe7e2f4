#include "uMisc.h"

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
    if (start < text.size())
        list << text.mid(start);
    return int(list.size());
}

} // namespace velorix
