/*
 * Keeps the process's single engine image in a function-local static, registers it with QResource
 * under a fresh root path, and serves its files by name. load() copies a stream's bytes and
 * loadResident() wraps memory that lasts the whole process; both drop the previous image first and
 * pass through install(). install() checks the header, registers the data, then requires a
 * ruffle.js that states a version, unloading again if either check fails. installFlashEngine()
 * uses the uncompressed built-in resource in place, and otherwise reads it into a buffer and loads
 * that.
 */
#include "EngineCode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QResource>
#include <QtEndian>

namespace velorix {
namespace {

// An empty root means no image is registered; isLoaded() and unload() test exactly that.
struct LoadedImage
{
    QByteArray data;   // must stay unchanged while registered: QResource reads it in place
    bool resident = false;   // data shares memory that lives as long as the process
    QString root;
    QString version;
};

LoadedImage &image()
{
    static LoadedImage loaded;
    return loaded;
}

// Each install gets a new root ("/velorix-flash-engine-1", then "-2"), so a replacing image never
// reuses the previous image's paths.
int nextRootSerial()
{
    static int serial = 0;
    return ++serial;
}

bool fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return false;
}

// QResource checks only the magic of an in-memory image; its offsets must
// lie inside the data before Qt may walk it.
bool headerIsSound(const QByteArray &data)
{
    // 20 bytes hold the magic, the version and the three offsets at bytes 8, 12 and 16; a version
    // 3 header must have at least 24 bytes.
    if (data.size() < 20 || !data.startsWith("qres"))
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint32 version = qFromBigEndian<quint32>(bytes + 4);
    if (version < 1 || version > 3 || (version >= 3 && data.size() < 24))
        return false;
    // Each offset must point inside the data: for a 100-byte image, an offset of 100 or more is
    // rejected.
    for (int field = 8; field <= 16; field += 4) {
        if (qFromBigEndian<quint32>(bytes + field) >= quint32(data.size()))
            return false;
    }
    return true;
}

QString versionOf(const QByteArray &script)
{
    // A plain search: the script is half a megabyte, and this runs before the
    // splash window shows.
    static const QByteArray key("versionNumber:\"");
    // For `versionNumber:"0.6.0"` this yields "0.6.0"; an empty `""` makes end equal from and
    // returns an empty text, which install() rejects.
    const qsizetype start = script.indexOf(key);
    if (start < 0)
        return QString();
    const qsizetype from = start + key.size();
    const qsizetype end = script.indexOf('"', from);
    if (end <= from)
        return QString();
    return QString::fromLatin1(script.mid(from, end - from));
}

// Registers `candidate.data` and makes it the engine's code.
bool install(LoadedImage candidate, QString *errorString)
{
    if (!headerIsSound(candidate.data))
        return fail(errorString, QStringLiteral("The engine stream holds no engine image"));

    candidate.root = QStringLiteral("/velorix-flash-engine-%1").arg(nextRootSerial());
    if (!QResource::registerResource(reinterpret_cast<const uchar *>(candidate.data.constData()),
                                     candidate.root)) {
        return fail(errorString, QStringLiteral("The engine image is damaged"));
    }
    // The image is stored before ruffle.js is read because readFile() looks it up through image();
    // the failure paths below unload it, so no half-installed image remains.
    image() = std::move(candidate);

    QByteArray script;
    if (!FlashEngineCode::readFile(QStringLiteral("ruffle.js"), &script) || script.isEmpty()) {
        FlashEngineCode::unload();
        return fail(errorString, QStringLiteral("The engine image has no ruffle.js"));
    }
    image().version = versionOf(script);
    if (image().version.isEmpty()) {
        FlashEngineCode::unload();
        return fail(errorString, QStringLiteral("The engine image states no version"));
    }
    return true;
}

} // namespace

QString FlashEngineCode::builtInImagePath()
{
    return QStringLiteral(":/velorix/flash-engine.rcc");
}

bool FlashEngineCode::load(QIODevice &stream, QString *errorString)
{
    // Dropping the old image first means any failure below leaves no engine at all.
    unload();
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        return fail(errorString, QStringLiteral("The engine stream cannot be opened"));
    // A sequential stream cannot seek, so it is read from wherever it stands.
    if (!stream.isSequential() && !stream.seek(0))
        return fail(errorString, QStringLiteral("The engine stream cannot be rewound"));

    LoadedImage candidate;
    candidate.data = stream.readAll();
    return install(std::move(candidate), errorString);
}

bool FlashEngineCode::loadResident(const uchar *data, qsizetype size, QString *errorString)
{
    unload();
    if (!data || size <= 0)
        return fail(errorString, QStringLiteral("The engine stream holds no engine image"));
    LoadedImage candidate;
    // Wraps the caller's memory without a copy; `resident` lets readFile() hand out slices of it.
    candidate.data = QByteArray::fromRawData(reinterpret_cast<const char *>(data), size);
    candidate.resident = true;
    return install(std::move(candidate), errorString);
}

void FlashEngineCode::unload()
{
    LoadedImage &loaded = image();
    if (!loaded.root.isEmpty()) {
        // Unregistering needs the same pointer and root that registration used.
        QResource::unregisterResource(reinterpret_cast<const uchar *>(loaded.data.constData()),
                                      loaded.root);
    }
    loaded = LoadedImage();
}

bool FlashEngineCode::isLoaded()
{
    return !image().root.isEmpty();
}

QString FlashEngineCode::version()
{
    return image().version;
}

QStringList FlashEngineCode::fileNames()
{
    if (!isLoaded())
        return {};
    return QDir(QLatin1Char(':') + image().root).entryList(QDir::Files, QDir::Name);
}

bool FlashEngineCode::readFile(const QString &name, QByteArray *data)
{
    // A name holding '/' is refused, so only files directly under the image's root can be read.
    if (!isLoaded() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    const QString path = QLatin1Char(':') + image().root + QLatin1Char('/') + name;
    // A compressed entry skips this branch and is read through QFile, which returns the
    // decompressed bytes.
    if (image().resident) {
        // Stored as it is: hand out the image's own bytes (the WASM alone is
        // 14 MB, served while the splash window shows).
        const QResource entry(path);
        if (entry.isValid() && entry.data() && entry.compressionAlgorithm() == QResource::NoCompression) {
            *data = QByteArray::fromRawData(reinterpret_cast<const char *>(entry.data()), entry.size());
            return true;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return true;
}

bool LoadEngineCode(QIODevice &stream, QString *errorString)
{
    return FlashEngineCode::load(stream, errorString);
}

bool installFlashEngine(QString *errorString)
{
    // The build stores the image uncompressed: then it is used where the
    // program holds it, without copying its 28 MB before the splash shows.
    const QResource builtIn(FlashEngineCode::builtInImagePath());
    // Without raw, uncompressed data the resource is copied into a buffer and loaded from there.
    if (builtIn.isValid() && builtIn.compressionAlgorithm() == QResource::NoCompression && builtIn.data())
        return FlashEngineCode::loadResident(builtIn.data(), builtIn.size(), errorString);

    QFile resource(FlashEngineCode::builtInImagePath());
    if (!resource.open(QIODevice::ReadOnly)) {
        // Unloading here keeps the rule that a failed install leaves no engine code.
        FlashEngineCode::unload();
        if (errorString)
            *errorString = QStringLiteral("The engine resource is missing");
        return false;
    }
    QBuffer stream;
    stream.setData(resource.readAll());
    stream.open(QIODevice::ReadOnly);
    return LoadEngineCode(stream, errorString);
}

bool hasFlashEngine()
{
    return FlashEngineCode::isLoaded();
}

} // namespace velorix
