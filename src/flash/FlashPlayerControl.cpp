/*
 * Hosts an optional playback engine in a widget. When engine code is loaded at construction, the
 * control creates an EngineMovie, routes its signals to its own handlers and passes loads,
 * variables and play state on to it. Without engine code, each engine call does nothing or returns
 * an empty value. Settings live in Private::settings, which the engine reads through
 * engineConfig(). The movie path and flash-vars text are stored even without an engine, so Movie()
 * and FlashVars() still return them.
 */
#include "FlashPlayerControl.h"

#include <FolderHandle.h>
#include <Path.h>

#include "engine/EngineCode.h"
#include "engine/EngineMovie.h"
#include "engine/EngineSettings.h"
#include "engine/PagePool.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace velorix {

class TFlashPlayerControl::Private
{
public:
    // Backs the property getters and setters; engineConfig() hands its config() to the engine.
    EngineSettings settings;
    QString movie;
    QString flashVars;
    // Only with engine code loaded at creation; destroyed first (see the
    // control's destructor).
    std::unique_ptr<EngineMovie> engine;
};

TFlashPlayerControl::TFlashPlayerControl(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    // Zero margins and spacing let the engine's view fill the whole control.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(100, 100);
    // Without engine code the control stays an empty widget.
    if (!FlashEngineCode::isLoaded())
        return;
    // Passes callbacks rather than values, so the engine reads the settings and flash vars current
    // at the time it asks. They capture this, which stays valid because the destructor resets the
    // engine first.
    d->engine = std::make_unique<EngineMovie>(
        this, [this] { return engineConfig(); }, [this] { return splitFlashVars(d->flashVars); });
    connect(d->engine.get(), &EngineMovie::command, this, &TFlashPlayerControl::OnFSCommand);
    connect(d->engine.get(), &EngineMovie::flashCall, this, &TFlashPlayerControl::OnFlashCall);
    connect(d->engine.get(), &EngineMovie::ready, this, &TFlashPlayerControl::engineReady);
    connect(d->engine.get(), &EngineMovie::failed, this, &TFlashPlayerControl::engineFailed);
    connect(d->engine.get(), &EngineMovie::printRequest, this, &TFlashPlayerControl::OnPrintRequest);
    connect(d->engine.get(), &EngineMovie::mouseDown, this,
            [this](const QMouseEvent &event) { OnMouseDown(event); });
    connect(d->engine.get(), &EngineMovie::mouseMove, this,
            [this](const QMouseEvent &event) { OnMouseMove(event); });
}

TFlashPlayerControl::~TFlashPlayerControl()
{
    // The engine's view is this widget's child and sends events while it is
    // destroyed: it must go while everything it may reach still exists.
    d->engine.reset();
}

bool TFlashPlayerControl::hasEngine() const
{
    return d->engine != nullptr;
}

void TFlashPlayerControl::keepSparePage(bool on)
{
    // The spare page belongs to the process-wide PagePool, shared by every control.
    PagePool::instance().keepSparePage(on);
}

bool TFlashPlayerControl::isSparePageReady()
{
    return PagePool::instance().isSparePageReady();
}

QImage TFlashPlayerControl::grabPicture() const
{
    return d->engine ? d->engine->grabPicture() : QImage();
}

void TFlashPlayerControl::warmUp()
{
    // Lets the page start before the control is shown; showEvent starts it too.
    if (d->engine)
        d->engine->startPage();
}

bool TFlashPlayerControl::isEngineReady() const
{
    return d->engine && d->engine->isReady();
}

QString TFlashPlayerControl::engineVersion() const
{
    return d->engine ? d->engine->engineVersion() : QString();
}

void TFlashPlayerControl::SetMovie(const QString &path)
{
    d->movie = path;
    if (!d->engine)
        return;
    const QString local = path::localPath(path);
    // A pipe or device in the movie's place plays nothing and is not waited on.
    QFile file;
    QByteArray data;
    // When opening fails, data stays empty and the engine is still asked to load it. playing is
    // set only when load reports success.
    if (openFileForReading(file, local, nullptr, nullptr))
        data = file.readAll();
    // The engine gets only the bare file name, not the path.
    if (d->engine->load(data, QFileInfo(local).fileName()))
        d->settings.playing = true;
}

QString TFlashPlayerControl::Movie() const
{
    return d->movie;
}

bool TFlashPlayerControl::LoadStreamIntoLayer(int layer, QIODevice &stream)
{
    if (layer != 0 || !d->engine)
        return false;
    // A seekable stream is rewound so the whole movie is read whatever its position. A sequential
    // one is read from where it stands.
    if (!stream.isSequential())
        stream.seek(0);
    // A stream has no file name, so the engine always gets "movie.swf".
    if (!d->engine->load(stream.readAll(), QStringLiteral("movie.swf")))
        return false;
    d->settings.playing = true;
    return true;
}

int TFlashPlayerControl::TotalFrames() const
{
    return d->engine ? d->engine->totalFrames() : 0;
}

QString TFlashPlayerControl::GetVariable(const QString &name, bool *ok)
{
    // With no engine, *ok (when given) becomes false and the value is empty.
    if (!d->engine) {
        if (ok)
            *ok = false;
        return QString();
    }
    return d->engine->getVariable(name, ok);
}

void TFlashPlayerControl::SetReturnValue(const QString &xml)
{
    if (d->engine)
        d->engine->setReturnValue(xml);
}

void TFlashPlayerControl::SetVariable(const QString &name, const QString &value)
{
    // An empty name is ignored.
    if (d->engine && !name.isEmpty())
        d->engine->setVariables({{name, value}});
}

void TFlashPlayerControl::SetFlashVars(const QString &text)
{
    d->flashVars = text;
    if (d->engine)
        d->engine->setVariables(splitFlashVars(text));
}

QString TFlashPlayerControl::FlashVars() const
{
    return d->flashVars;
}

// Splits at "&" without decoding. "a=1&&b&=x&c=d=e" gives (a,1), (b,""), (c,"d=e"): the empty
// piece is skipped, "=x" is dropped for its empty name, and only the first "=" splits.
QList<QPair<QString, QString>> TFlashPlayerControl::splitFlashVars(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList pieces = text.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            pairs.append({piece, QString()});
        else if (eq > 0)
            pairs.append({piece.left(eq), piece.mid(eq + 1)});
    }
    return pairs;
}

void TFlashPlayerControl::SetMenu(bool on) { d->settings.menu = on; }
bool TFlashPlayerControl::Menu() const { return d->settings.menu; }
int TFlashPlayerControl::FrameNum() const { return d->settings.frameNum; }
// Only stored. Unlike SetPlaying, nothing is sent to the engine here.
void TFlashPlayerControl::SetFrameNum(int frame) { d->settings.frameNum = frame; }
bool TFlashPlayerControl::Playing() const { return d->settings.playing; }

void TFlashPlayerControl::SetPlaying(bool playing)
{
    // The stored flag and the running engine change together.
    d->settings.playing = playing;
    if (d->engine)
        d->engine->setPlaying(playing);
}

int TFlashPlayerControl::Quality() const { return d->settings.quality; }
// Quality, quality2, scale mode and scale go through EngineSettings setters, while the alignment,
// colour and flag setters below write their fields directly.
void TFlashPlayerControl::SetQuality(int quality) { d->settings.setQuality(quality); }
QString TFlashPlayerControl::Quality2() const { return d->settings.quality2; }
void TFlashPlayerControl::SetQuality2(const QString &quality) { d->settings.setQuality2(quality); }
int TFlashPlayerControl::ScaleMode() const { return d->settings.scaleMode; }
void TFlashPlayerControl::SetScaleMode(int mode) { d->settings.setScaleMode(mode); }
QString TFlashPlayerControl::Scale() const { return d->settings.scale; }
void TFlashPlayerControl::SetScale(const QString &scale) { d->settings.setScale(scale); }
int TFlashPlayerControl::AlignMode() const { return d->settings.alignMode; }
void TFlashPlayerControl::SetAlignMode(int mode) { d->settings.alignMode = mode; }
int TFlashPlayerControl::BackgroundColor() const { return d->settings.backgroundColor; }
void TFlashPlayerControl::SetBackgroundColor(int color) { d->settings.backgroundColor = color; }
bool TFlashPlayerControl::Loop() const { return d->settings.loop; }
void TFlashPlayerControl::SetLoop(bool loop) { d->settings.loop = loop; }
QString TFlashPlayerControl::WMode() const { return d->settings.wmode; }
void TFlashPlayerControl::SetWMode(const QString &mode) { d->settings.wmode = mode; }
bool TFlashPlayerControl::DeviceFont() const { return d->settings.deviceFont; }
void TFlashPlayerControl::SetDeviceFont(bool on) { d->settings.deviceFont = on; }
bool TFlashPlayerControl::EmbedMovie() const { return d->settings.embedMovie; }
void TFlashPlayerControl::SetEmbedMovie(bool on) { d->settings.embedMovie = on; }

QJsonObject TFlashPlayerControl::engineConfig() const
{
    return d->settings.config();
}

void TFlashPlayerControl::OnMouseDown(const QMouseEvent &event)
{
    // Mouse events from the engine reach these handlers but are not used here.
    Q_UNUSED(event);
}

void TFlashPlayerControl::OnMouseMove(const QMouseEvent &event)
{
    Q_UNUSED(event);
}

void TFlashPlayerControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts the engine's page each time the control is shown.
    if (d->engine)
        d->engine->startPage();
}

} // namespace velorix
