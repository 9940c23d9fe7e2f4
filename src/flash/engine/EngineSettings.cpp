/*
 * Keeps the numeric and named forms of quality and scale mode in step and turns the settings into
 * the engine's JSON config. Each setter stores its own value and updates the other form only when
 * the value maps to a known index. config() reads the named forms, the align bits, wmode,
 * background colour and menu, putting a default in place of any value it does not know.
 */
#include "EngineSettings.h"

#include <QHash>
#include <QStringList>

namespace velorix {
namespace {

const QStringList &qualityNames()
{
    // Index = the Quality number.
    static const QStringList names{QStringLiteral("Low"), QStringLiteral("High"),
                                   QStringLiteral("AutoLow"), QStringLiteral("AutoHigh")};
    return names;
}

const QStringList &scaleNames()
{
    // Index = the ScaleMode number.
    static const QStringList names{QStringLiteral("ShowAll"), QStringLiteral("NoBorder"),
                                   QStringLiteral("ExactFit"), QStringLiteral("NoScale")};
    return names;
}

// A linear, case-insensitive search; -1 when the name is not in the list.
int indexIgnoringCase(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

void EngineSettings::setQuality(int value)
{
    quality = value;
    // An out-of-range number is stored but leaves quality2 unchanged: setQuality(3) sets quality2
    // to "AutoHigh", setQuality(7) keeps the old name.
    if (value >= 0 && value < qualityNames().size())
        quality2 = qualityNames().at(value);
}

void EngineSettings::setQuality2(const QString &value)
{
    quality2 = value;
    // "autolow" matches index 2; "Medium" matches nothing, so quality keeps its number while
    // quality2 holds the new name.
    const int index = indexIgnoringCase(qualityNames(), value);
    if (index >= 0)
        quality = index;
}

void EngineSettings::setScaleMode(int value)
{
    scaleMode = value;
    if (value >= 0 && value < scaleNames().size())
        scale = scaleNames().at(value);
}

void EngineSettings::setScale(const QString &value)
{
    scale = value;
    const int index = indexIgnoringCase(scaleNames(), value);
    if (index >= 0)
        scaleMode = index;
}

QJsonObject EngineSettings::config() const
{
    QJsonObject config;

    static const QHash<QString, QString> qualities{
        {QStringLiteral("low"), QStringLiteral("low")},
        {QStringLiteral("autolow"), QStringLiteral("low")},
        {QStringLiteral("medium"), QStringLiteral("medium")},
        {QStringLiteral("high"), QStringLiteral("high")},
        {QStringLiteral("autohigh"), QStringLiteral("high")},
        {QStringLiteral("best"), QStringLiteral("best")}};
    // The engine's value comes from the lowercased name: "AutoLow" becomes "low", an unknown name
    // "high".
    config.insert(QStringLiteral("quality"), qualities.value(quality2.toLower(), QStringLiteral("high")));

    static const QHash<QString, QString> scales{
        {QStringLiteral("showall"), QStringLiteral("showAll")},
        {QStringLiteral("noborder"), QStringLiteral("noBorder")},
        {QStringLiteral("exactfit"), QStringLiteral("exactFit")},
        {QStringLiteral("noscale"), QStringLiteral("noScale")}};
    // An unknown scale name becomes "showAll".
    config.insert(QStringLiteral("scale"), scales.value(scale.toLower(), QStringLiteral("showAll")));

    QString salign;
    // The vertical letter comes first: alignMode 5 gives "TL", 10 gives "BR", 0 an empty string.
    if (alignMode & 4)
        salign += QLatin1Char('T');
    if (alignMode & 8)
        salign += QLatin1Char('B');
    if (alignMode & 1)
        salign += QLatin1Char('L');
    if (alignMode & 2)
        salign += QLatin1Char('R');
    config.insert(QStringLiteral("salign"), salign);

    static const QStringList wmodes{QStringLiteral("window"), QStringLiteral("opaque"),
                                    QStringLiteral("transparent"), QStringLiteral("direct"),
                                    QStringLiteral("gpu")};
    const QString mode = wmode.toLower();
    // An unknown wmode is sent as "window".
    config.insert(QStringLiteral("wmode"), wmodes.contains(mode) ? mode : QStringLiteral("window"));

    // A negative colour is sent as null; otherwise the low 24 bits go out as six hex digits, e.g.
    // 255 gives "#0000ff".
    if (backgroundColor < 0) {
        config.insert(QStringLiteral("backgroundColor"), QJsonValue::Null);
    } else {
        config.insert(QStringLiteral("backgroundColor"),
                      QStringLiteral("#%1").arg(backgroundColor & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }
    config.insert(QStringLiteral("menu"), menu);
    return config;
}

} // namespace velorix
