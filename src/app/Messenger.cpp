/*
 * Maps each message kind to its fixed dialog caption; a plain message, or any kind the switch does
 * not name, gets the application title it is given.
 */
#include "Messenger.h"

namespace velorix {

QString Messenger::caption(Kind kind, const QString &applicationTitle)
{
    switch (kind) {
    case Kind::Warning:
        return QStringLiteral("Предупреждение");
    case Kind::Error:
        return QStringLiteral("Ошибка");
    case Kind::Information:
        return QStringLiteral("Информация");
    case Kind::Plain:
        break;
    }
    return applicationTitle;
}

} // namespace velorix
