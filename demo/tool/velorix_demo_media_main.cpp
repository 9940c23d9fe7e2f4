// velorix-demo-media: the build step that turns the demo course's compiled
// movies and document texts into media files as a course stores them.

#include "CompanionDocument.h"
#include "DemoPictures.h"
#include "ToolStreams.h"

#include <FolderHandle.h>
#include <SafeFile.h>
#include <uDecryptor.h>

#include <QCoreApplication>

#include <optional>

namespace {

using namespace velorix;
using namespace velorix::tool;

const char kHelp[] =
    "Usage: velorix-demo-media COMMAND INPUT OUTPUT\n"
    "       velorix-demo-media picture KIND plain|scramble OUTPUT\n"
    "\n"
    "Commands:\n"
    "  plain MOVIE OUTPUT      copy a Flash movie or an AVI video as it is\n"
    "  scramble MOVIE OUTPUT   store a Flash movie scrambled with the default key\n"
    "  document TEXT OUTPUT    write a companion document (RTF) from its UTF-8 source text\n"
    "  picture KIND plain|scramble OUTPUT\n"
    "                          draw a demo picture (drawing, map, panorama, photo, vocab)\n"
    "                          and store it as a JPEG file, plain or scrambled\n"
    "\n"
    "MOVIE must be a sound Flash movie; only \"plain\" also takes an AVI video\n"
    "(the host plays videos from the file, never deciphered). A scrambled copy\n"
    "is checked to be no movie as stored and the movie itself once deciphered.\n";

// Returns Failure, so callers can pass it straight back as the exit code.
int fail(const QString &message)
{
    err() << "velorix-demo-media: " << message << Qt::endl;
    return Failure;
}

// Readable by all: the build's media become the installed demo course.
constexpr QFile::Permissions MediaPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

int write(const QString &path, const QByteArray &data)
{
    if (!saveFile(path, data, MediaPermissions))
        return fail(QStringLiteral("cannot write %1").arg(path));
    return Ok;
}

// Scrambled as a course stores it, and checked to read so.
int storeScrambled(QByteArray data, const QString &realExtension, const QString &name, const QString &output)
{
    QString error;
    // data is a copy, so the caller's bytes are unchanged. On failure, nothing is written and
    // ScrambleChecked's message is reported.
    if (!TDecryptor::ScrambleChecked(data, realExtension, name, &error))
        return fail(error);
    return write(output, data);
}

int storePicture(const QString &kind, const QString &store, const QString &output)
{
    // The store mode is checked before anything is drawn.
    if (store != QLatin1String("plain") && store != QLatin1String("scramble"))
        return fail(QStringLiteral("store a picture plain or scramble, not %1").arg(store));
    const QString jpg = QStringLiteral("jpg");
    const QByteArray data = velorix::demo::demoPicture(kind);
    // An empty result stands for an unknown kind. The drawn bytes must also pass the JPEG check
    // before they are stored.
    if (data.isEmpty() || !TDecryptor::IsValid(data, jpg))
        return fail(QStringLiteral("no demo picture of the kind %1").arg(kind));
    if (store == QLatin1String("scramble"))
        return storeScrambled(data, jpg, kind, output);
    return write(output, data);
}

// "RIFF" <size> "AVI ": what the host's video viewer plays.
bool isAvi(const QByteArray &data)
{
    // The length check makes sure mid(8, 4) has four bytes to compare. The size field in bytes 4
    // to 7 is not checked.
    return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "AVI ";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // picture is the only four-argument form, so it is dispatched before the three-argument check.
    if (args.size() == 4 && args.at(0) == QLatin1String("picture"))
        return storePicture(args.at(1), args.at(2), args.at(3));
    if (args.size() != 3 || !QStringList({"plain", "scramble", "document"}).contains(args.at(0))) {
        err() << kHelp;
        err().flush();
        return Usage;
    }
    const QString &command = args.at(0);
    const QString &input = args.at(1);
    const QString &output = args.at(2);

    QString error;
    // Reading is capped at DefaultStreamLimit bytes.
    const std::optional<QByteArray> read = readRegularFile(input, TDecryptor::DefaultStreamLimit, &error);
    if (!read)
        return fail(QStringLiteral("cannot read %1").arg(input));
    const QByteArray &data = *read;

    // A document skips the Flash check, and its input is decoded as UTF-8.
    if (command == QLatin1String("document"))
        return write(output, velorix::demo::companionRtf(QString::fromUtf8(data)));
    const QString swf = QStringLiteral("swf");
    // Only plain accepts an AVI. For scramble, an AVI fails the Flash check below.
    const bool video = command == QLatin1String("plain") && isAvi(data);
    if (!video && !TDecryptor::IsValid(data, swf))
        return fail(QStringLiteral("%1 is not a Flash movie").arg(input));
    if (command == QLatin1String("scramble"))
        return storeScrambled(data, swf, input, output);
    return write(output, data);
}
