// Writes the seed corpus for swf_reader_fuzz: our own movies in every
// compression. Usage: swf_fuzz_seeds <folder>

#include "SwfMovie.h"
#include "SwfMovies.h"
#include "SwfWriter.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace velorix;

int main(int argc, char **argv)
{
    // Exactly one argument, the output folder, is accepted; a usage error exits with 2, while a
    // failure to create the folder or write a file exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder with any missing parents and also succeeds when it already
    // exists, so the corpus can be written again over an old one.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const struct
    {
        const char *name;
        SwfCompression compression;
    } compressions[] = {{"fws", SwfCompression::None}, {"cws", SwfCompression::Zlib}, {"zws", SwfCompression::Lzma}};
    int written = 0;
    for (const auto &c : compressions) {
        // Built anew in each pass, so the same content is written once per compression.
        SwfWriter avm2(10);
        avm2.setFileAttributes(SwfFileAttribute::ActionScript3);
        avm2.addTag(SwfTagCode::DoAbc, QByteArray(80, '\x10'));
        avm2.showFrame();
        const QList<QPair<QString, QByteArray>> movies = {
            {QStringLiteral("fscommand"), SwfMovies::fsCommandMovie(QStringLiteral("go"), QStringLiteral("now"), c.compression)},
            {QStringLiteral("echo"), SwfMovies::echoMovie(QStringLiteral("reply"), QStringLiteral("echo"), c.compression)},
            {QStringLiteral("call"), SwfMovies::externalCallMovie(QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("r"), c.compression)},
            {QStringLiteral("wrapper"), SwfMovies::wrapperMovie(SwfMovies::defaultUrlParameter(), c.compression)},
            {QStringLiteral("avm2"), avm2.toByteArray(c.compression)},
        };
        for (const auto &movie : movies) {
            // The file name is the movie's name, then the compression's name, then ".swf".
            QFile file(dir.filePath(movie.first + QLatin1Char('.') + QLatin1String(c.name) + QStringLiteral(".swf")));
            // A short write counts as failure; files written before it stay.
            if (!file.open(QIODevice::WriteOnly) || file.write(movie.second) != movie.second.size())
                return 1;
            // On success this reaches 15: five movies for each of three compressions.
            ++written;
        }
    }
    std::printf("%d seed movies written to %s\n", written, argv[1]);
    return 0;
}
