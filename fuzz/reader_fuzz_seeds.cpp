// Writes the seed corpora of the picture, 3D model and AVI layout targets:
// sound files of each kind and the inputs that once cost far more work or
// memory than their size (a header claiming a huge picture over a few bytes
// of arithmetic-coded data, a progressive scan repeated, a model of many
// tiny objects, an infinity written as a number).
// Usage: reader_fuzz_seeds <folder>; it makes jpeg/, mesh/ and avi/ in it.

#include "JpegFixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>

#include <cstdio>

namespace {

using Seeds = QList<QPair<QString, QByteArray>>;

Seeds pictures()
{
    using namespace velorix::test;
    JpegOptions arithmetic;
    arithmetic.arithmetic = true;
    JpegOptions progressiveArithmetic = arithmetic;
    progressiveArithmetic.progressive = true;
    return {
        {QStringLiteral("baseline.jpg"), jpegPicture(40, 30, 3)},
        {QStringLiteral("progressive.jpg"), jpegPicture(40, 30, 3, true)},
        {QStringLiteral("grey.jpg"), jpegPicture(24, 16, 1)},
        {QStringLiteral("arithmetic.jpg"), jpegWith(arithmetic)},
        {QStringLiteral("progressive-arithmetic.jpg"), jpegWith(progressiveArithmetic)},
        {QStringLiteral("claims-65500.jpg"), arithmeticSizeBomb()},
        // The same claim within the fuzz target's memory limit, so that the
        // decoding itself is what it costs.
        {QStringLiteral("claims-16000.jpg"), withFrameSize(jpegWith(arithmetic), 16000, 16000)},
        {QStringLiteral("claims-16000-progressive.jpg"),
         withLastScanRepeated(withFrameSize(jpegPicture(16, 16, 1, true), 16000, 16000), 50)},
        {QStringLiteral("last-scan-50-times.jpg"), withLastScanRepeated(flatProgressive(512), 50)},
    };
}

QByteArray triangle(const QByteArray &secondVertex = "1 0 0")
{
    return "New object\nnumverts numfaces\n3 1\nVertex list:\n0 0 0\n" + secondVertex
           + "\n0 1 0\n\nFace list:\n1 2 3\n\nFace normals:\n0 0 1\n\nVertex normals:\n0 0 1\n0 0 1\n0 0 1\n";
}

Seeds models()
{
    QByteArray tiny;
    const QByteArray one = "New object\nnumverts numfaces\n1 0\n\n1 1 1\n\n\n\n\n\n\n0 0 1\n";
    while (tiny.size() + one.size() <= 4096)
        tiny += one;
    return {
        {QStringLiteral("triangle.gms"), triangle()},
        {QStringLiteral("triangle-crlf.gms"), QByteArray(triangle()).replace("\n", "\r\n")},
        {QStringLiteral("minus-1e999.gms"), triangle("-1e999 1 0")},
        {QStringLiteral("1e39.gms"), triangle("1e39 0 0")},
        {QStringLiteral("tiny-objects.gms"), tiny},
    };
}

QByteArray chunk(const QByteArray &id, const QByteArray &data)
{
    QByteArray bytes = id;
    const quint32 size = quint32(data.size());
    for (int i = 0; i < 4; ++i)
        bytes += char((size >> (8 * i)) & 0xFF);
    bytes += data;
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

Seeds aviLayouts()
{
    const QByteArray headers = chunk("LIST", "hdrl" + chunk("avih", QByteArray(56, '\0')));
    const QByteArray movie = chunk("LIST", "movi" + chunk("00dc", QByteArray(16, '\x11')));
    const auto riff = [](const QByteArray &body) { return chunk("RIFF", "AVI " + body); };
    QByteArray cut = riff(headers + movie);
    cut.chop(8);
    return {
        {QStringLiteral("plausible.avi"), riff(headers + movie)},
        {QStringLiteral("no-movie.avi"), riff(headers)},
        {QStringLiteral("no-headers.avi"), riff(movie)},
        {QStringLiteral("cut-in-movie.avi"), cut},
        {QStringLiteral("junk-first.avi"), riff(chunk("JUNK", QByteArray(30, '\0')) + headers + movie)},
    };
}

bool write(const QDir &root, const QString &folder, const Seeds &seeds)
{
    if (!root.mkpath(folder))
        return false;
    for (const auto &seed : seeds) {
        QFile file(root.filePath(folder + QLatin1Char('/') + seed.first));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.second) != seed.second.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!write(root, QStringLiteral("jpeg"), pictures()) || !write(root, QStringLiteral("mesh"), models())
        || !write(root, QStringLiteral("avi"), aviLayouts())) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
