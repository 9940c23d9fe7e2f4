// The AVI chunk walk that tells a damaged file at once, on files built here
// chunk by chunk.

#include <AviLayout.h>

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

using velorix::AviLayout;
using velorix::inspectAviLayout;

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray bytes = QByteArray(id, 4) + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        bytes.append('\0');
    return bytes;
}

QByteArray list(const char *type, const QByteArray &content)
{
    return chunk("LIST", QByteArray(type, 4) + content);
}

QByteArray riff(const QByteArray &body, const char *form = "AVI ")
{
    return "RIFF" + le32(quint32(4 + body.size())) + QByteArray(form, 4) + body;
}

const QByteArray Headers = list("hdrl", chunk("avih", QByteArray(56, '\1')) + list("strl", chunk("strh", QByteArray(56, '\2'))));
const QByteArray Movie = list("movi", chunk("00dc", QByteArray(10, '\3')));

AviLayout inspect(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return inspectAviLayout(buffer);
}

TEST(AviLayout, HeadersAndMovieDataMakeAPlausibleFile)
{
    QByteArray cutInData = riff(Headers + Movie);
    cutInData.chop(4);
    const QByteArray oversizedMovie = riff(Headers + chunk("LIST", "movi" + chunk("00dc", QByteArray(10, '\3')) + QByteArray(100000, '\0'))).left(Headers.size() + 40);

    const struct {
        const char *name;
        QByteArray bytes;
        AviLayout layout;
    } cases[] = {
        {"plain", riff(Headers + Movie), AviLayout::Plausible},
        {"junk before the headers, odd length padded", riff(chunk("JUNK", "abc") + Headers + Movie), AviLayout::Plausible},
        {"index after the movie", riff(Headers + Movie + chunk("idx1", QByteArray(16, '\0'))), AviLayout::Plausible},
        {"cut inside the movie data", cutInData, AviLayout::Plausible},
        {"movie list longer than the file", oversizedMovie, AviLayout::Plausible},
        {"wrong RIFF size", "RIFF" + le32(0) + "AVI " + Headers + Movie, AviLayout::Plausible},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inspect(c.bytes), c.layout) << c.name;
}

TEST(AviLayout, MissingOrBrokenPartsMakeADamagedFile)
{
    QByteArray manyChunks;
    for (int i = 0; i < 5000; ++i)
        manyChunks += chunk("JUNK", QByteArray());

    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"signature only", riff(QByteArray())},
        {"headers only", riff(Headers)},
        {"movie list without data", riff(Headers + list("movi", QByteArray()))},
        {"movie before the headers", riff(Movie + Headers)},
        {"no headers", riff(chunk("JUNK", "x") + Movie)},
        {"short main header", riff(list("hdrl", chunk("avih", QByteArray(20, '\1'))) + Movie)},
        {"headers without a main header", riff(list("hdrl", chunk("strh", QByteArray(56, '\1'))) + Movie)},
        {"headers cut short", riff(Headers).left(40)},
        {"chunk size past the end", riff(chunk("JUNK", "x").left(4) + le32(0xffffffffu) + Headers + Movie)},
        {"more chunks than walked", riff(manyChunks + Headers + Movie)},
        {"chunk header cut short", riff(Headers) + "LI"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inspect(c.bytes), AviLayout::Damaged) << c.name;
}

TEST(AviLayout, OtherKindsOfFileAreLeftToTheFramework)
{
    const QByteArray cases[] = {QByteArray(), QByteArray("RIFF"), riff(Headers + Movie, "WAVE"),
                                QByteArray("\x89PNG\r\n\x1a\n", 8), QByteArray(64, '\0')};
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(inspect(bytes), AviLayout::NotAvi) << bytes.left(12).toHex().constData();
}

} // namespace
