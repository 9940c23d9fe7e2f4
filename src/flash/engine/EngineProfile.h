#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace velorix {

/// The closed room the engine pages live in: one private browser profile per
/// process whose pages load nothing but the private scheme "velorix-flash".
/// Under it the profile serves the page, its scripts, the engine's files
/// (FlashEngineCode) and the movies published here; every other request is
/// refused. Nothing is stored on disk.
namespace EngineProfile {

/// Scheme of every URL the engine pages may load.
QString schemeName();

/// Registers the private scheme (secure, CORS enabled). Must run before the
/// QApplication is created; later calls do nothing.
void registerScheme();

/// The shared profile, created on first use (needs the QApplication).
QWebEngineProfile *profile();

/// URL of the engine page.
QUrl pageUrl();

/// Makes `data` available to the engine pages under a new URL whose last
/// segment is `fileName`, until withdrawMovie() is called with that URL.
QUrl publishMovie(const QByteArray &data, const QString &fileName);
void withdrawMovie(const QUrl &url);

/// Tells the pages that the engine draws in software (Chromium runs without
/// the GPU): their players then start with the canvas renderer instead of
/// trying the GPU ones first. Set before the first page starts.
void setSoftwareRendering(bool on);

/// True when the profile would let a page load `url`.
bool isAllowed(const QUrl &url);

} // namespace EngineProfile
} // namespace velorix
