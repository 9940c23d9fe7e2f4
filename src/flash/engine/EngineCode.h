#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace velorix {

/// The Flash engine's code as the control unit holds it: an image of the
/// engine's files (Ruffle's scripts and WASM) in Qt's binary resource format,
/// read from a stream. The process holds at most one image; loading another
/// replaces it, and a failed load leaves none, so that controls created
/// afterwards have no engine.
///
/// All functions run on the GUI thread.
class FlashEngineCode
{
public:
    /// Qt resource path of the engine image compiled into the program.
    static QString builtInImagePath();

    /// Reads the image from `stream`, from position 0 to its end, and makes it
    /// the engine's code. Returns false and sets `errorString` (when given)
    /// when the stream holds no usable image; there is no engine code then.
    static bool load(QIODevice &stream, QString *errorString = nullptr);

    /// As load(), for an image that stays where it is for the rest of the
    /// process (the program's own resources): it is used in place, and its
    /// uncompressed files are served from it without a copy. `image` must
    /// not be changed or freed before the process ends.
    static bool loadResident(const uchar *image, qsizetype size, QString *errorString = nullptr);

    /// Drops the engine's code: later controls have no engine.
    static void unload();

    static bool isLoaded();

    /// Version of the engine in the image ("0.6.0"), empty when none is loaded.
    static QString version();

    /// Names of the files in the loaded image; empty when none is loaded.
    static QStringList fileNames();

    /// Reads the engine file `name` (e.g. "ruffle.js") into `data`. Returns
    /// false when no image is loaded or it has no such file. From a resident
    /// image, `data` may share the image's memory (it stays valid).
    static bool readFile(const QString &name, QByteArray *data);
};

/// Loads the Flash engine's code held in `stream` (from position 0) and
/// replaces any given before. Controls created afterwards use it. Returns
/// false and sets `errorString` when the stream holds no usable engine;
/// controls created afterwards then have no engine: they keep their property
/// values, do nothing else and answer TotalFrames() with 0. The caller keeps
/// the stream and may release it afterwards.
bool LoadEngineCode(QIODevice &stream, QString *errorString = nullptr);

/// Engine installation: hands the engine resource compiled into the program
/// to the control unit, as LoadEngineCode() does; an uncompressed resource is
/// used where it is, without a copy. Returns false and sets `errorString`
/// when the resource is missing or unusable.
bool installFlashEngine(QString *errorString = nullptr);

/// True while engine code is loaded.
bool hasFlashEngine();

} // namespace velorix
