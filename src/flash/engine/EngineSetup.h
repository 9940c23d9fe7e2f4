#pragma once

#include <QByteArray>
#include <QString>

namespace velorix {

/// What the engine needs of the process before its first page starts: the
/// private scheme and shared GL contexts, Chromium's switches and the choice
/// of how the engine draws. Each is process-wide and read once by Qt or
/// Chromium, so each has its moment in main() (given below).
namespace EngineSetup {

/// Registers the engine's private URL scheme and the GL context sharing
/// the web view needs. Call once in main(), before the QApplication.
void registerUrlScheme();

/// Lets all engine pages of the process share one renderer process
/// (Chromium's --process-per-site, added to QTWEBENGINE_CHROMIUM_FLAGS):
/// a further player then costs tens of megabytes instead of a renderer of
/// its own (about 200 MB), and starts without compiling the engine again.
/// The pages then also share the renderer's main thread: one movie pauses
/// while another page loads or waits for an external call's answer. Call
/// in main(), before the QApplication; later calls have no effect.
void shareEngineProcess();

/// How the engine's pictures reach the screen.
enum class Rendering { Automatic, Gpu, Software };

/// Chooses how the engine draws. Automatic draws in software when the
/// system's OpenGL is itself a software rasteriser or missing: drawing
/// through Mesa's llvmpipe cost each further player 100 to 700 MB of the
/// host's memory and made opening one three times slower than drawing in
/// software (measured under Xvfb). Call after the QApplication and before
/// the first control; returns what was chosen.
Rendering chooseRendering(Rendering wanted = Rendering::Automatic);
/// The OpenGL renderer's name; empty when no context can be made.
QByteArray openGlRenderer();
/// The setting's text: "gpu", "software", anything else automatic.
Rendering engineRendering(const QString &setting);
/// True for a renderer name of a software rasteriser, or no name.
bool isSoftwareRenderer(const QByteArray &glRenderer);

} // namespace EngineSetup
} // namespace velorix
