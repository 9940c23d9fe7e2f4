#pragma once

#include <QJsonObject>
#include <QString>

namespace velorix {

/// The Flash player control's design-time values, and the engine settings a
/// load takes from them. Quality and Quality2, ScaleMode and Scale are two
/// spellings of one value each: setting one updates the other where the
/// value is known.
struct EngineSettings
{
    bool menu = true;
    int frameNum = -1;
    bool playing = false;
    int quality = 1;
    QString quality2 = QStringLiteral("High");
    int scaleMode = 0;
    QString scale = QStringLiteral("ShowAll");
    int alignMode = 0;
    int backgroundColor = -1;
    bool loop = true;
    QString wmode = QStringLiteral("Window");
    bool deviceFont = false;
    bool embedMovie = false;

    void setQuality(int value);
    void setQuality2(const QString &value);
    void setScaleMode(int value);
    void setScale(const QString &value);

    /// The engine's settings: quality, scale, salign, wmode, backgroundColor
    /// and menu, as the engine page passes them to the player.
    QJsonObject config() const;
};

} // namespace velorix
