/*
 * Maps each message kind to its caption and turns a PlayerSet::Open() result into the matching
 * warning or error box.
 */
#include "Messenger.h"

#include <PlayerSet.h>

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
    // Plain leaves the switch to reach this line, as would a value outside the enum.
    return applicationTitle;
}

void reportOpenResult(Messenger &messenger, int result)
{
    switch (result) {
    case PlayerSet::Opened:
        break;
    case PlayerSet::NoViewer:
        messenger.warning(QStringLiteral("Нет такого типа медиаобъектов."));
        break;
    case PlayerSet::CannotPlay:
        messenger.warning(QStringLiteral("Невозможно проиграть файл."));
        break;
    // Every result besides the three named ones gets the error box advising reinstallation.
    default:
        messenger.error(QStringLiteral("Ошибка при создании формы плеера. Переустановка "
                                       "приложения может решить данную проблему."));
        break;
    }
}

} // namespace velorix
