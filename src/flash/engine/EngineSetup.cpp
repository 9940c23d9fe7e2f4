#include "EngineSetup.h"

#include "EngineProfile.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace velorix {
namespace {

// The engine reads its switches once, when its first page starts.
void addEngineSwitch(const QByteArray &engineSwitch)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(engineSwitch))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + engineSwitch);
}

} // namespace

void EngineSetup::registerUrlScheme()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    EngineProfile::registerScheme();
}

void EngineSetup::shareEngineProcess()
{
    addEngineSwitch("--process-per-site");
    // --expose-gc lets the host have the shared renderer collect the pages
    // that closed. Lazy compilation compiles only the engine functions that
    // run: measured here, the shell's renderer held about 60 MB less.
    addEngineSwitch("--js-flags=--expose-gc,--wasm-lazy-compilation");
    // The sound output in the host's process instead of a process of its
    // own: measured here, about 30 MB less over the process tree. Movies
    // stay in the renderer; only the mixing of what they play moves.
    addEngineSwitch("--disable-features=AudioServiceOutOfProcess");
}

bool EngineSetup::isSoftwareRenderer(const QByteArray &glRenderer)
{
    static const char *const Rasterisers[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                              "swiftshader", "lavapipe"};
    const QByteArray renderer = glRenderer.toLower();
    if (renderer.isEmpty())
        return true;
    for (const char *rasteriser : Rasterisers)
        if (renderer.contains(rasteriser))
            return true;
    return false;
}

QByteArray EngineSetup::openGlRenderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface))
        return QByteArray();
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

EngineSetup::Rendering EngineSetup::engineRendering(const QString &setting)
{
    const QString text = setting.trimmed().toLower();
    if (text == QLatin1String("gpu"))
        return Rendering::Gpu;
    if (text == QLatin1String("software"))
        return Rendering::Software;
    return Rendering::Automatic;
}

EngineSetup::Rendering EngineSetup::chooseRendering(Rendering wanted)
{
    Rendering chosen = wanted;
    if (wanted == Rendering::Automatic)
        chosen = isSoftwareRenderer(openGlRenderer()) ? Rendering::Software : Rendering::Gpu;
    if (chosen == Rendering::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        addEngineSwitch("--disable-gpu");
    }
    EngineProfile::setSoftwareRendering(chosen == Rendering::Software);
    return chosen;
}

} // namespace velorix
