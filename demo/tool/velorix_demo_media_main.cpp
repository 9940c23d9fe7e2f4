// velorix-demo-media: the build step that turns the demo course's compiled
// movies and document texts into media files as a course stores them.

#include "CompanionDocument.h"
#include "DemoPictures.h"

#include <uDecryptor.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

enum ExitCode { Ok = 0, Failure = 1, Usage = 2 };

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

int fail(const QString &message)
{
    QTextStream(stderr) << "velorix-demo-media: " << message << '\n';
    return Failure;
}

bool readAll(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return file.error() == QFile::NoError;
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// `content` scrambled with the default key, checked the way the host reads
// it: as stored it must not pass for its kind, deciphered it must be the
// content again. Empty with `error` set when either fails.
QByteArray scrambled(const QByteArray &content, const QString &name, bool (*isKind)(const QByteArray &),
                     QString *error)
{
    QByteArray data = content;
    TDecryptor::Decipher(data, QByteArray());
    // The host takes a file that passes as stored for a plain one.
    if (isKind(data)) {
        *error = QStringLiteral("%1 scrambled still reads as plain content").arg(name);
        return QByteArray();
    }
    QByteArray back = data;
    TDecryptor::Decipher(back, QByteArray());
    if (back != content) {
        *error = QStringLiteral("%1 does not decipher back to its content").arg(name);
        return QByteArray();
    }
    return data;
}

int storePicture(const QString &kind, const QString &store, const QString &output)
{
    if (store != QLatin1String("plain") && store != QLatin1String("scramble"))
        return fail(QStringLiteral("store a picture plain or scramble, not %1").arg(store));
    QByteArray data = velorix::demo::demoPicture(kind);
    if (data.isEmpty() || !TDecryptor::IsJpg(data))
        return fail(QStringLiteral("no demo picture of the kind %1").arg(kind));
    if (store == QLatin1String("scramble")) {
        QString error;
        data = scrambled(data, kind, &TDecryptor::IsJpg, &error);
        if (data.isEmpty())
            return fail(error);
    }
    if (!writeAll(output, data))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return Ok;
}

// "RIFF" <size> "AVI ": what the host's video viewer plays.
bool isAvi(const QByteArray &data)
{
    return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "AVI ";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args.at(0) == QLatin1String("picture"))
        return storePicture(args.at(1), args.at(2), args.at(3));
    if (args.size() != 3 || !QStringList({"plain", "scramble", "document"}).contains(args.at(0))) {
        QTextStream(stderr) << kHelp;
        return Usage;
    }
    const QString &command = args.at(0);
    const QString &input = args.at(1);
    const QString &output = args.at(2);

    QByteArray data;
    if (!readAll(input, &data))
        return fail(QStringLiteral("cannot read %1").arg(input));

    if (command == QLatin1String("document")) {
        data = velorix::demo::companionRtf(QString::fromUtf8(data));
    } else {
        const bool video = command == QLatin1String("plain") && isAvi(data);
        if (!video && !TDecryptor::IsSwf(data))
            return fail(QStringLiteral("%1 is not a Flash movie").arg(input));
        if (command == QLatin1String("scramble")) {
            QString error;
            data = scrambled(data, input, &TDecryptor::IsSwf, &error);
            if (data.isEmpty())
                return fail(error);
        }
    }
    if (!writeAll(output, data))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return Ok;
}
