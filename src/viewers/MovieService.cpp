/*
 * Hooks a Flash player so every external call gets a fixed "true" answer, and each print the movie
 * requests hands the player's current picture to the caller's callback.
 */
#include "MovieService.h"

#include <FlashPlayerControl.h>

#include <QImage>

namespace velorix {

void serveMovie(TFlashPlayerControl &player, std::function<void(const QImage &picture)> print)
{
    TFlashPlayerControl *control = &player;
    QObject::connect(
        control, &TFlashPlayerControl::OnFlashCall, control,
        [control](const QString &) { control->SetReturnValue(QStringLiteral("<string>true</string>")); },
        Qt::DirectConnection);
    QObject::connect(control, &TFlashPlayerControl::OnPrintRequest, control,
                     [control, print = std::move(print)] { print(control->grabPicture()); });
}

} // namespace velorix
