/*
 * Tests TDecryptor, the media decoder, with GoogleTest. The areas covered are the XOR layout it
 * deciphers, its content tests for swf, jpg, avi and other types, Decode and DecodeToFile on files
 * on disk, sources that cannot be read and targets that cannot be written, confinement to the
 * source and target roots, and the limits on what a decode reads and holds. The scramble helper
 * restates the layout independently, so expected bytes never come from the decoder itself. Each
 * test builds fixture bytes, scrambles them, writes them into a QTemporaryDir, runs a fresh
 * decoder and compares its result with the expectation. Some tests fork children under rlimits,
 * make FIFOs or read /proc/self, so they need POSIX calls and the Linux /proc files.
 */
#include <JpegFixtures.h>
#include <Privileges.h>
#include "uDecryptor.h"

#include <Settings.h>

#include "SwfMovies.h"
#include "SwfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;

using velorix::test::jpegPicture;
using velorix::test::withoutPrivileges;

using velorix::TDecryptor;

namespace {

// The scrambled layout written out plainly, apart from the decoder: byte j of
// the file is plain byte j XOR key[(j + 1) mod L].
QByteArray scramble(const QByteArray &plain, const QByteArray &key)
{
    // Worked example with key "ABC": j=0 uses key[1]='B', j=1 uses 'C', j=2 wraps to 'A'. The key
    // must not be empty because the index takes its size as a divisor, so callers pass kA5 where
    // the decoder would get an empty key.
    QByteArray out(plain.size(), '\0');
    for (qsizetype j = 0; j < plain.size(); ++j)
        out[j] = char(quint8(plain[j]) ^ quint8(key[(j + 1) % key.size()]));
    return out;
}

// One-byte key equal to TDecryptor::DefaultKey(), as the second Decipher test checks. Tests
// scramble with it whenever the decoder is given an empty key.
const QByteArray kA5(1, char(0xA5));

const QByteArray &picture()
{
    // Function-local static, built once on first use and shared by every test. The case tables
    // call this a baseline colour picture.
    static const QByteArray bytes = jpegPicture(40, 24, 3, false);
    return bytes;
}

const QByteArray &movie()
{
    // Uncompressed (FWS) movie whose FSCommand argument is Cyrillic, so the movie carries
    // non-ASCII text. Like picture(), it is built once.
    static const QByteArray bytes = SwfMovies::fsCommandMovie(QStringLiteral("cmd"), QStringLiteral("арг"));
    return bytes;
}

// A sound movie header and tag stream, but not one frame to play.
QByteArray movieWithoutFrames()
{
    // A default SwfWriter with nothing added. The tables expect IsSwf to reject it and Classify to
    // call it Neither.
    return SwfWriter().toByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A fatal ASSERT in a void helper returns only from the helper, so the calling test keeps
    // running after a failed write and fails later on its own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A failed open yields a marker rather than an empty array. Otherwise a missing file would
    // compare equal to an expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed too, sorted by name, so a leftover temporary file
    // beside a copy still shows up in the counts.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What a decode yields: the content it returns, or nothing.
std::optional<QByteArray> decode(TDecryptor &decoder, const QString &path, const QByteArray &key,
                                 const QString &type)
{
    // Decode hands over ownership of the buffer, and a null pointer means failure. data() returns
    // the whole buffer whatever its read position.
    const std::unique_ptr<QBuffer> stream = decoder.Decode(path, key, type);
    if (!stream)
        return std::nullopt;
    return stream->data();
}


// ---------------------------------------------------------------------------
// The XOR itself

TEST(Decipher, KeyOfThreeStartsWithItsSecondByte)
{
    // Byte j is XORed with key[(j + 1) % 3]: zeros become B, C, A, B, C, and the last byte 0x10 ^
    // 'A' (0x41) gives 0x51.
    QByteArray data("\x00\x00\x00\x00\x00\x10", 6);
    TDecryptor::Decipher(data, QByteArray("ABC"));
    EXPECT_EQ(data, QByteArray("BCABC\x51", 6));
}

TEST(Decipher, EmptyKeyMeansTheByteA5)
{
    EXPECT_EQ(TDecryptor::DefaultKey(), kA5);
    // With the default 0xA5: 00→A5, A5→00, FF→5A, 5A→FF.
    QByteArray data("\x00\xA5\xFF\x5A", 4);
    TDecryptor::Decipher(data, QByteArray());
    EXPECT_EQ(data, QByteArray("\xA5\x00\x5A\xFF", 4));
}

// Every key length around the word size and the decoder's inner block size,
// contents shorter and longer than the key, and starts off word alignment.
TEST(Decipher, FollowsTheLayoutForEveryKeyLengthSizeAndAlignment)
{
    // Lengths straddle the 8-byte word and the 4096-byte block named in the comment above, plus
    // one key longer than two blocks.
    const int keyLengths[] = {1, 2, 3, 7, 8, 9, 31, 32, 33, 64, 255, 4095, 4096, 4097, 9000};
    // Size 0 checks that nothing is written. The sizes fall below, at and above each key length
    // and block boundary, and 70001 is the largest.
    const int sizes[] = {0, 1, 2, 3, 7, 8, 9, 33, 4096, 4097, 12289, 70001};
    // Eight spare bytes keep misalign + size inside the buffer (3 + 70001 ≤ 70009). The 131-step
    // pattern avoids runs of equal bytes that would hide a wrong key index.
    QByteArray source(70001 + 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < source.size(); ++i)
        source[i] = char((i * 131 + 17) & 0xFF);

    for (const int keyLength : keyLengths) {
        QByteArray key(keyLength, Qt::Uninitialized);
        for (int i = 0; i < keyLength; ++i)
            key[i] = char((i * 37 + 1) & 0xFF); // distinct neighbours, a zero byte among them
        for (const int size : sizes) {
            for (const int misalign : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "key " << keyLength << ", size " << size << ", offset " << misalign);
                QByteArray buffer = source;
                const QByteArray plain = source.mid(misalign, size);
                // The pointer-and-length overload works on a slice starting 0 or 3 bytes in. The
                // checks that follow catch any write before or after that slice.
                TDecryptor::Decipher(buffer.data() + misalign, size, key);
                ASSERT_EQ(buffer.mid(misalign, size), scramble(plain, key));
                // Nothing outside the range is touched.
                ASSERT_EQ(buffer.left(misalign), source.left(misalign));
                ASSERT_EQ(buffer.mid(misalign + size), source.mid(misalign + size));
                // XOR with the same key stream is its own inverse, so a second pass must restore
                // the whole buffer.
                TDecryptor::Decipher(buffer.data() + misalign, size, key);
                ASSERT_EQ(buffer, source) << "deciphering twice gives the bytes back";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The tests of each type

TEST(ContentTests, RecogniseEachKind)
{
    struct Case { const char *name; QByteArray content; bool swf; bool jpg; };
    // Dropping the last 3 bytes leaves a movie whose tag stream is cut short, which the movie test
    // must reject.
    const QByteArray damagedMovie = movie().left(movie().size() - 3);
    // Edge cases in this table: empty content passes the picture test but not the movie test; a
    // picture cut 16 bytes after its start-of-scan marker still passes, one cut at 30 bytes does
    // not; a picture scrambled with kA5 no longer passes.
    const Case cases[] = {
        {"FWS movie", movie(), true, false},
        {"CWS movie", SwfMovies::fsCommandMovie("a", "b", SwfCompression::Zlib), true, false},
        {"ZWS movie", SwfMovies::fsCommandMovie("a", "b", SwfCompression::Lzma), true, false},
        {"movie without frames", movieWithoutFrames(), false, false},
        {"truncated movie", damagedMovie, false, false},
        {"baseline colour picture", picture(), false, true},
        {"progressive grey picture", jpegPicture(9, 5, 1, true), false, true},
        {"picture cut just after its header", picture().left(picture().indexOf("\xFF\xDA") + 16), false, true},
        {"picture cut inside its header", picture().left(30), false, false},
        {"scrambled picture", scramble(picture(), kA5), false, false},
        {"text", QByteArray("not a picture at all"), false, false},
        {"empty", QByteArray(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No content in the table passes IsAvi, so the avi type never accepts anything here.
        EXPECT_EQ(TDecryptor::IsSwf(c.content), c.swf);
        EXPECT_EQ(TDecryptor::IsJpg(c.content), c.jpg);
        EXPECT_FALSE(TDecryptor::IsAvi(c.content));
        EXPECT_EQ(TDecryptor::IsValid(c.content, "swf"), c.swf);
        EXPECT_EQ(TDecryptor::IsValid(c.content, "jpg"), c.jpg);
        EXPECT_FALSE(TDecryptor::IsValid(c.content, "avi"));
        // A type with no test of its own ("doc") accepts any content, including empty.
        EXPECT_TRUE(TDecryptor::IsValid(c.content, "doc"));
        // Type names compare case-sensitively, so "SWF" is no Flash type and passes as an untested
        // type, even for text.
        EXPECT_TRUE(TDecryptor::IsValid(c.content, "SWF")) << "types compare with their case";
    }
}

// Plain, scrambled or neither, as the decoder reads a file: a scrambled
// file is left deciphered, any other as it was.
TEST(ContentTests, ClassifyTellsPlainScrambledOrNeither)
{
    using Storage = TDecryptor::Storage;
    struct Case { const char *name; const char *type; QByteArray content; Storage storage; };
    const QByteArray text("not a media file");
    // Notable rows: the wrong key and a damaged scrambled movie both give Neither; an empty
    // picture is Plain because empty content passes the picture test as stored; avi is Neither
    // even for a sound picture; untested and upper-case types are Plain without any deciphering.
    const Case cases[] = {
        {"plain movie", "swf", movie(), Storage::Plain},
        {"scrambled movie", "swf", scramble(movie(), kA5), Storage::Scrambled},
        {"movie scrambled with another key", "swf", scramble(movie(), "01234567"), Storage::Neither},
        {"damaged scrambled movie", "swf", scramble(movie().left(movie().size() / 2), kA5), Storage::Neither},
        {"movie without frames", "swf", movieWithoutFrames(), Storage::Neither},
        {"plain picture", "jpg", picture(), Storage::Plain},
        {"scrambled picture", "jpg", scramble(picture(), kA5), Storage::Scrambled},
        {"text as a picture", "jpg", text, Storage::Neither},
        {"empty picture", "jpg", QByteArray(), Storage::Plain},
        {"a video is never usable from memory", "avi", picture(), Storage::Neither},
        {"a document has no test", "doc", scramble(movie(), kA5), Storage::Plain},
        {"upper-case SWF is no Flash type", "SWF", scramble(movie(), kA5), Storage::Plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content = c.content;
        // Classify takes the content by reference and may decipher it in place.
        EXPECT_EQ(TDecryptor::Classify(content, QString::fromLatin1(c.type)), c.storage);
        // For Scrambled rows, content must now be the plain bytes. Because XOR is its own inverse,
        // scramble(c.content, kA5) yields them, for example scramble(scramble(movie, A5), A5) ==
        // movie.
        EXPECT_EQ(content, c.storage == Storage::Scrambled ? scramble(c.content, kA5) : c.content);
    }
}

TEST(ContentTests, ClassifyTestsTheStoredFormFirstAndAtMostTwice)
{
    // The predicate overload exposes the order of tests: the stored bytes first, then the
    // deciphered bytes.
    const QByteArray stored = scramble(movie(), kA5);
    QList<QByteArray> seen;
    const auto never = [&seen](const QByteArray &bytes) {
        seen << bytes;
        return false;
    };
    // A predicate that always refuses sees both forms and ends at Neither. The content must come
    // back as stored, so the failed decipher is undone.
    QByteArray content = stored;
    EXPECT_EQ(TDecryptor::Classify(content, never), TDecryptor::Storage::Neither);
    EXPECT_EQ(seen, QList<QByteArray>({stored, movie()}));
    EXPECT_EQ(content, stored);

    seen.clear();
    const auto always = [&seen](const QByteArray &bytes) {
        seen << bytes;
        return true;
    };
    // A predicate that accepts at once sees only the stored form, and content stays unchanged.
    EXPECT_EQ(TDecryptor::Classify(content, always), TDecryptor::Storage::Plain);
    EXPECT_EQ(seen, QList<QByteArray>{stored});
}

// What is scrambled must read as scrambled: never as plain content, and as
// its content once deciphered. The bytes are scrambled either way.
TEST(ContentTests, ScrambleCheckedRefusesWhatWouldNotReadAsScrambled)
{
    struct Case { const char *type; QByteArray plain; bool ok; const char *error; };
    const QByteArray text("not a media file");
    // ScrambleChecked scrambles in place and then requires two things: the scrambled bytes must
    // fail the type's test as stored, and they must pass once deciphered. The "doc" row fails the
    // first check because it has no test; the "swf" text row fails the second.
    const Case cases[] = {
        {"swf", movie(), true, ""},
        {"jpg", picture(), true, ""},
        // No test: anything passes as stored.
        {"doc", text, false, "x scrambled still reads as plain content"},
        {"swf", text, false, "x does not decipher back to its content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QByteArray content = c.plain;
        QString error;
        // The error is prefixed with the name passed in ("x") and stays empty on success.
        EXPECT_EQ(TDecryptor::ScrambleChecked(content, QString::fromLatin1(c.type), QStringLiteral("x"), &error),
                  c.ok);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        // The content is scrambled with the default key whether or not the check passed.
        EXPECT_EQ(content, scramble(c.plain, kA5));
    }
}

// ---------------------------------------------------------------------------
// Decode and DecodeToFile on stored files

struct DecodeCase
{
    const char *name;
    const char *type;
    QByteArray stored;
    QByteArray key; // as passed; empty means the default
    // nullopt means Decode must return no stream and DecodeToFile must write nothing.
    std::optional<QByteArray> expected;
};

std::vector<DecodeCase> decodeCases()
{
    // Built once per call. Each test that iterates the cases calls decodeCases() afresh.
    const QByteArray cws = SwfMovies::fsCommandMovie("a", "b", SwfCompression::Zlib);
    const QByteArray zws = SwfMovies::fsCommandMovie("a", "b", SwfCompression::Lzma);
    const QByteArray progressive = jpegPicture(17, 9, 1, true);
    const QByteArray damagedMovie = movie().left(movie().size() / 2);
    const QByteArray damagedPicture = picture().left(30);
    // Length -1 reads up to the terminating NUL, giving UTF-8 Cyrillic followed by ASCII text.
    const QByteArray text("Договор о поставке; not a media file", -1);
    // The explicit length keeps the embedded zero byte, which the string constructor would
    // otherwise stop at; the key also holds 0xFF.
    const QByteArray key3("k\x00\xFF", 3);
    const QByteArray key8("01234567");
    const QByteArray key9("012345678");
    // Rules the cases encode: swf returns the content only if it reads as a movie, as stored or
    // once deciphered, and otherwise nothing; jpg returns it as stored when it passes the picture
    // test, and otherwise deciphered with no second test; avi never returns anything; any other
    // type, including upper-case names, returns the file unchanged.
    return {
        {"swf as stored", "swf", movie(), {}, movie()},
        {"swf CWS as stored", "swf", cws, {}, cws},
        {"swf ZWS as stored", "swf", zws, {}, zws},
        {"swf scrambled", "swf", scramble(movie(), kA5), {}, movie()},
        {"swf CWS scrambled", "swf", scramble(cws, kA5), {}, cws},
        {"swf scrambled with a key of 3", "swf", scramble(zws, key3), key3, zws},
        {"swf scrambled with a key of 8", "swf", scramble(movie(), key8), key8, movie()},
        {"swf scrambled with a key of 9", "swf", scramble(movie(), key9), key9, movie()},
        {"swf scrambled with a key longer than the file", "swf",
         scramble(movie(), QByteArray(movie().size() + 5, 'z') + "q"), QByteArray(movie().size() + 5, 'z') + "q",
         movie()},
        {"swf scrambled, deciphered with another key", "swf", scramble(movie(), key8), key9, std::nullopt},
        {"swf damaged", "swf", damagedMovie, {}, std::nullopt},
        {"swf damaged and scrambled", "swf", scramble(damagedMovie, kA5), {}, std::nullopt},
        {"swf without frames", "swf", movieWithoutFrames(), {}, std::nullopt},
        {"swf holding a picture", "swf", picture(), {}, std::nullopt},
        {"swf empty", "swf", QByteArray(), {}, std::nullopt},
        {"jpg as stored", "jpg", picture(), {}, picture()},
        {"jpg progressive grey as stored", "jpg", progressive, {}, progressive},
        {"jpg scrambled", "jpg", scramble(picture(), kA5), {}, picture()},
        {"jpg scrambled with a key of 3", "jpg", scramble(progressive, key3), key3, progressive},
        // No header as stored: deciphered, and not tested again (the picture
        // window says it cannot load it).
        {"jpg damaged", "jpg", damagedPicture, {}, scramble(damagedPicture, kA5)},
        {"jpg damaged and scrambled", "jpg", scramble(damagedPicture, kA5), {}, damagedPicture},
        {"jpg holding text", "jpg", text, {}, scramble(text, kA5)},
        {"jpg holding a movie with a key of 3", "jpg", movie(), key3, scramble(movie(), key3)},
        {"jpg empty", "jpg", QByteArray(), {}, QByteArray()},
        {"avi holding a picture", "avi", picture(), {}, std::nullopt},
        {"avi holding text", "avi", text, {}, std::nullopt},
        {"avi empty", "avi", QByteArray(), {}, std::nullopt},
        {"doc as stored", "doc", text, {}, text},
        {"doc holding a scrambled movie", "doc", scramble(movie(), kA5), {}, scramble(movie(), kA5)},
        {"doc empty", "doc", QByteArray(), {}, QByteArray()},
        {"disguised extension stays as stored", "dfg", scramble(movie(), kA5), {}, scramble(movie(), kA5)},
        {"3D model as stored", "gms", text, {}, text},
        {"upper-case SWF is no Flash type", "SWF", scramble(movie(), kA5), {}, scramble(movie(), kA5)},
        {"upper-case JPG is no picture type", "JPG", damagedPicture, {}, damagedPicture},
        {"upper-case AVI is no video type", "AVI", text, {}, text},
    };
}

TEST(Decode, ReturnsContentAsStoredDecipheredOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const DecodeCase &c : decodeCases()) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so each one starts from exactly its own stored
        // bytes.
        const QString path = dir.filePath(QStringLiteral("media.bin"));
        writeFile(path, c.stored);
        TDecryptor decoder;
        // A fresh decoder per case, so no earlier error or key can carry over.
        const std::optional<QByteArray> result = decode(decoder, path, c.key, QString::fromLatin1(c.type));
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.expected);
        }
        // errorString must be empty exactly when a stream came back.
        EXPECT_EQ(decoder.errorString().isEmpty(), result.has_value()) << decoder.errorString().toStdString();
        EXPECT_EQ(readFile(path), c.stored) << "the source file is never changed";
    }
}

// A copy holds exactly what Decode returns; a failed one writes nothing and
// leaves an earlier copy as it was.
TEST(DecodeToFile, WritesWhatDecodeReturnsOrLeavesTheTargetAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A non-ASCII name with a space checks that paths are passed through without mangling.
    const QString source = dir.filePath(QStringLiteral("content/урок 1.bin"));
    const QString folder = dir.filePath(QStringLiteral("personal"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The .dfg extension differs from every type given. Only the type argument decides how the
    // content is treated.
    const QString target = folder + QStringLiteral("/Анимация_Опыт.dfg");
    const QByteArray earlier("an earlier copy");

    for (const DecodeCase &c : decodeCases()) {
        for (const bool targetExists : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (targetExists ? ", over an earlier copy" : ""));
            writeFile(source, c.stored);
            // Each pass starts with no target, or with the earlier copy written just below.
            QFile::remove(target);
            if (targetExists)
                writeFile(target, earlier);
            TDecryptor decoder;
            const bool written = decoder.DecodeToFile(source, target, c.key, QString::fromLatin1(c.type));
            EXPECT_EQ(written, c.expected.has_value()) << decoder.errorString().toStdString();
            // Checked only when the copy succeeded; a wrong success or failure is already reported
            // above.
            if (c.expected && written) {
                EXPECT_EQ(readFile(target), *c.expected);
            }
            if (!c.expected) {
                EXPECT_FALSE(decoder.errorString().isEmpty());
                if (targetExists) {
                    EXPECT_EQ(readFile(target), earlier);
                } else {
                    EXPECT_FALSE(QFile::exists(target));
                }
            }
            // No temporary or partial file stays beside the copy.
            EXPECT_EQ(entries(folder).size(), (c.expected || targetExists) ? 1 : 0) << entries(folder).join(", ").toStdString();
        }
    }
}

TEST(Decode, TheStreamBelongsToTheCallerAndStartsAtZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("рис2.jpg"));
    writeFile(path, scramble(picture(), kA5));

    std::unique_ptr<QBuffer> stream;
    {
        TDecryptor decoder;
        // The decoder is destroyed before the stream is used, so the stream must not depend on it.
        stream = decoder.Decode(path, {}, QStringLiteral("jpg"));
    }
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isOpen());
    EXPECT_TRUE(stream->isReadable());
    // The buffer is returned open for reading and rewound to its start, so readAll gives the whole
    // content.
    EXPECT_EQ(stream->pos(), 0);
    EXPECT_EQ(stream->readAll(), picture());
}

// One decoder, several operations: nothing of the last one leaks into the next.
TEST(Decode, ADecoderServesSeveralOperations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString scrambled = dir.filePath(QStringLiteral("a.swf"));
    const QString plain = dir.filePath(QStringLiteral("b.jpg"));
    writeFile(scrambled, scramble(movie(), QByteArray("xyz")));
    writeFile(plain, picture());

    TDecryptor decoder;
    EXPECT_EQ(decode(decoder, scrambled, QByteArray("xyz"), QStringLiteral("swf")), movie());
    // Without the key the same file no longer reads as a movie, so the key from the first call
    // must not have been kept.
    EXPECT_EQ(decode(decoder, scrambled, {}, QStringLiteral("swf")), std::nullopt) << "the key is not kept";
    EXPECT_FALSE(decoder.errorString().isEmpty());
    EXPECT_EQ(decode(decoder, plain, {}, QStringLiteral("jpg")), picture());
    // A successful decode clears the error left by the previous one.
    EXPECT_TRUE(decoder.errorString().isEmpty());
}

// ---------------------------------------------------------------------------
// Files that cannot be read

TEST(Decode, SourcesThatAreNoReadableFileGiveNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = dir.filePath(QStringLiteral("copy.jpg"));

    struct Case { const char *name; QString path; };
    // Missing file, missing parent folder, a folder whose name looks like a picture, and an empty
    // path.
    const Case cases[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.jpg"))},
        {"missing folder", dir.filePath(QStringLiteral("nowhere/missing.jpg"))},
        {"a folder", folder},
        {"empty name", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDecryptor decoder;
        // "doc" passes any content, so only the file itself can fail here.
        EXPECT_EQ(decode(decoder, c.path, {}, QStringLiteral("doc")), std::nullopt);
        EXPECT_FALSE(decoder.errorString().isEmpty());
        // The target is never created, so the last check also shows no empty file was left by a
        // failed copy.
        EXPECT_FALSE(decoder.DecodeToFile(c.path, target, {}, QStringLiteral("doc")));
        EXPECT_FALSE(QFile::exists(target)) << "no target file is written";
    }
}

// Reading a pipe would wait for a writer that never comes.
TEST(Decode, APipeIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // The decode runs on its own thread, so a decoder that blocks on the FIFO cannot hang the
    // whole test.
    auto refused = std::async(std::launch::async, [&] {
        TDecryptor decoder;
        return !decoder.Decode(pipe, {}, QStringLiteral("doc")) && !decoder.errorString().isEmpty();
    });
    // Twenty seconds is the allowance before the decode counts as waiting on the pipe.
    if (refused.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the decoder waits on the pipe";
        // Open and close the writing end so that the read ends and the test can finish.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(refused.get());
}

TEST(Decode, AFileWithoutReadPermissionGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Others get full access to the folder, so only the file's own mode can refuse the read.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther);
    const QString path = dir.filePath(QStringLiteral("locked.doc"));
    const QString target = dir.filePath(QStringLiteral("copy.doc"));
    writeFile(path, QByteArray("secret"));
    // Owner write only: nobody has read permission on the file.
    QFile::setPermissions(path, QFile::WriteOwner);

    // Decode and DecodeToFile are both checked inside the same withoutPrivileges call, and the
    // target must not appear.
    const bool refused = withoutPrivileges([&] {
        TDecryptor decoder;
        return !decoder.Decode(path, {}, QStringLiteral("doc")) && !decoder.errorString().isEmpty()
               && !decoder.DecodeToFile(path, target, {}, QStringLiteral("doc")) && !QFile::exists(target);
    });
    EXPECT_TRUE(refused);
}

TEST(Decode, BackslashesSeparateFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data/animation"))));
    writeFile(dir.filePath(QStringLiteral("data/animation/lesson1.dfg")), scramble(movie(), kA5));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folders/8б"))));

    TDecryptor decoder;
    // The whole path after the temporary folder uses backslashes, and the decoder must read it as
    // the folders created with forward slashes.
    const QString windowsSource = dir.path() + QStringLiteral("\\data\\animation\\lesson1.dfg");
    EXPECT_EQ(decode(decoder, windowsSource, {}, QStringLiteral("swf")), movie());
    // The target also uses backslashes, including a Cyrillic folder name.
    EXPECT_TRUE(decoder.DecodeToFile(windowsSource, dir.path() + QStringLiteral("\\folders\\8б\\copy.swf"), {},
                                     QStringLiteral("swf")));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("folders/8б/copy.swf"))), movie());
}

// ---------------------------------------------------------------------------
// Targets that cannot be written

TEST(DecodeToFile, UnwritableTargetsFailAndKeepWhatWasThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    writeFile(source, scramble(picture(), kA5));
    const QString folder = dir.filePath(QStringLiteral("personal"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // A target that is a folder: it stays a folder, with its contents.
    const QString folderTarget = folder + QStringLiteral("/Фотография_Гроза.jpg");
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    writeFile(folderTarget + QStringLiteral("/inner.txt"), "kept");
    // A read-only copy: left as it is, whoever runs the program.
    const QString readOnlyTarget = folder + QStringLiteral("/readonly.jpg");
    writeFile(readOnlyTarget, "read-only copy");
    QFile::setPermissions(readOnlyTarget, QFile::ReadOwner | QFile::ReadOther);

    struct Case { const char *name; QString target; };
    // Folder target, read-only file, missing parent folder, and an empty name.
    const Case cases[] = {
        {"target is a folder", folderTarget},
        {"target is read-only", readOnlyTarget},
        {"target folder missing", dir.filePath(QStringLiteral("nowhere/copy.jpg"))},
        {"empty target name", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDecryptor decoder;
        EXPECT_FALSE(decoder.DecodeToFile(source, c.target, {}, QStringLiteral("jpg")));
        EXPECT_FALSE(decoder.errorString().isEmpty());
    }
    // The folder target stays a folder and keeps its contents.
    EXPECT_EQ(readFile(folderTarget + QStringLiteral("/inner.txt")), QByteArray("kept"));
    EXPECT_EQ(readFile(readOnlyTarget), QByteArray("read-only copy"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere")))) << "no folder is created";
    // Exactly the two pre-existing entries remain in the folder, so no temporary file is left
    // behind.
    EXPECT_EQ(entries(folder), QStringList({QStringLiteral("readonly.jpg"), QStringLiteral("Фотография_Гроза.jpg")}));
}

TEST(DecodeToFile, AFolderWithoutWriteAccessGetsNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Others may read and enter but not write; the same mode is used on the personal folder below.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                    | QFile::ExeOther;
    QFile::setPermissions(dir.path(), open);
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    writeFile(source, picture());
    QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadOther);
    const QString folder = dir.filePath(QStringLiteral("personal"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, open); // others may enter and read, not write
    const QString target = folder + QStringLiteral("/copy.jpg");

    // In the unprivileged run the folder's mode forbids creating copy.jpg.
    const bool refused = withoutPrivileges([&] {
        TDecryptor decoder;
        return !decoder.DecodeToFile(source, target, {}, QStringLiteral("jpg")) && !decoder.errorString().isEmpty();
    });
    EXPECT_TRUE(refused);
    // A refused copy leaves not even an empty or temporary file.
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(", ").toStdString();
}

// A write that fails part way (here: the file size limit, as a full disk
// would) leaves the earlier copy whole and no partial file beside it.
TEST(DecodeToFile, AWriteFailingPartWayKeepsTheEarlierCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The picture must be larger than two 4096-byte limits, so the write is sure to cross the
    // limit.
    const QByteArray big = jpegPicture(400, 300, 3, false);
    ASSERT_GT(big.size(), 8192);
    const QString source = dir.filePath(QStringLiteral("big.jpg"));
    writeFile(source, scramble(big, kA5));
    const QString folder = dir.filePath(QStringLiteral("personal"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/copy.jpg");
    const QByteArray earlier = picture();
    writeFile(target, earlier);

    // Flushing before fork stops buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
        // Files the child writes may not grow past 4096 bytes. Exit code 3 marks a setrlimit
        // failure, which the parent reports as a non-zero status.
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        TDecryptor decoder;
        const bool written = decoder.DecodeToFile(source, target, {}, QStringLiteral("jpg"));
        // _exit skips atexit handlers and GoogleTest teardown in the child. The status tells the
        // parent whether the failure was reported.
        _exit(!written && !decoder.errorString().isEmpty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    // The target must still hold the earlier copy, not a partial one.
    EXPECT_EQ(readFile(target), earlier);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("copy.jpg")});

    // Without the limit the same copy goes through.
    TDecryptor decoder;
    // The same source with no limit must now give the full picture.
    EXPECT_TRUE(decoder.DecodeToFile(source, target, {}, QStringLiteral("jpg")));
    EXPECT_EQ(readFile(target), big);
}

// ---------------------------------------------------------------------------
// Confinement to the folders the caller gives

TEST(Confinement, SourcesOutsideTheSourceFolderAreNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString content = dir.filePath(QStringLiteral("data/photo"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/sub")));
    // Sound pictures everywhere, so only the confinement can refuse them.
    writeFile(content + QStringLiteral("/a.jpg"), picture());
    writeFile(content + QStringLiteral("/a..b.jpg"), picture());
    writeFile(content + QStringLiteral("/sub/c.jpg"), picture());
    writeFile(dir.filePath(QStringLiteral("data/secret.jpg")), picture());
    writeFile(dir.filePath(QStringLiteral("outside.jpg")), picture());

    struct Case { const char *name; QString path; bool allowed; };
    // The root is given with and without a trailing slash below, so both spellings must confine
    // alike.
    const QString in = content + QLatin1Char('/');
    const Case cases[] = {
        {"plain name", in + QStringLiteral("a.jpg"), true},
        {"dots inside a name", in + QStringLiteral("a..b.jpg"), true},
        {"subfolder", in + QStringLiteral("sub/c.jpg"), true},
        {"down and back up", in + QStringLiteral("sub/../a.jpg"), true},
        {"Windows subfolder", in + QStringLiteral("sub\\c.jpg"), true},
        {"parent", in + QStringLiteral("../secret.jpg"), false},
        {"grandparent", in + QStringLiteral("../../outside.jpg"), false},
        {"Windows parent", in + QStringLiteral("..\\secret.jpg"), false},
        {"subfolder and out", in + QStringLiteral("sub/../../secret.jpg"), false},
        {"absolute path elsewhere", dir.filePath(QStringLiteral("outside.jpg")), false},
        {"the folder itself", content, false},
        {"a sibling folder sharing the prefix", dir.filePath(QStringLiteral("data/photo2/a.jpg")), false},
    };
    // The sibling file exists, so only the confinement check can refuse it. A plain string-prefix
    // test on ".../photo" would accept ".../photo2/a.jpg".
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data/photo2"))));
    writeFile(dir.filePath(QStringLiteral("data/photo2/a.jpg")), picture());

    // Every case runs under both spellings of the root.
    for (const bool trailingSeparator : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (trailingSeparator ? ", root given with \"/\"" : ""));
            TDecryptor decoder;
            // With no source root set, the earlier tests read from anywhere; here one is set on
            // each fresh decoder.
            decoder.setSourceRoot(trailingSeparator ? in : content);
            const auto result = decode(decoder, c.path, {}, QStringLiteral("jpg"));
            EXPECT_EQ(result.has_value(), c.allowed) << decoder.errorString().toStdString();
        }
    }
}

TEST(Confinement, TargetsOutsideTheTargetFolderAreNotWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("data/photo/a.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
    writeFile(source, scramble(picture(), kA5));
    const QString root = dir.filePath(QStringLiteral("folders"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/8б")));
    // The trailing slash lets the case paths be appended directly.
    const QString personal = root + QStringLiteral("/8б/");

    // Copies named from an object name a movie sent. The folder a name passes
    // through exists, so only the confinement can stop the escape.
    ASSERT_TRUE(QDir().mkpath(personal + QStringLiteral("Фотография_x")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folders2"))));
    struct Case { const char *name; QString target; QString landsAt; };
    // landsAt is where the operating system would resolve each target. For example, personal +
    // "Фотография_x/../../../escaped.jpg" goes x→8б→folders→dir, giving dir/escaped.jpg.
    const Case cases[] = {
        {"plain name", personal + QStringLiteral("Фотография_Гроза.jpg"),
         personal + QStringLiteral("Фотография_Гроза.jpg")},
        {"down and back up", personal + QStringLiteral("Фотография_x/../Фотография_y.jpg"),
         personal + QStringLiteral("Фотография_y.jpg")},
        {"escape by ..", personal + QStringLiteral("Фотография_x/../../../escaped.jpg"),
         dir.filePath(QStringLiteral("escaped.jpg"))},
        {"escape by Windows ..", personal + QStringLiteral("Фотография_x\\..\\..\\..\\escaped.jpg"),
         dir.filePath(QStringLiteral("escaped.jpg"))},
        {"into a sibling sharing the prefix", personal + QStringLiteral("Фотография_x/../../../folders2/escaped.jpg"),
         dir.filePath(QStringLiteral("folders2/escaped.jpg"))},
        {"absolute path elsewhere", dir.filePath(QStringLiteral("escaped.jpg")),
         dir.filePath(QStringLiteral("escaped.jpg"))},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDecryptor decoder;
        decoder.setSourceRoot(dir.filePath(QStringLiteral("data")));
        decoder.setTargetRoot(root);
        // The expectation is computed with a separator, so "folders2" does not count as inside
        // "folders".
        const bool inside = c.landsAt.startsWith(root + QLatin1Char('/'));
        EXPECT_EQ(decoder.DecodeToFile(source, c.target, {}, QStringLiteral("jpg")), inside)
            << decoder.errorString().toStdString();
        EXPECT_EQ(QFile::exists(c.landsAt), inside);
        if (inside) {
            EXPECT_EQ(readFile(c.landsAt), picture());
        }
    }
    // Both kinds of escape target must be absent after the loop.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escaped.jpg"))));
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("folders2"))).isEmpty());

    // The root itself is no file to write.
    TDecryptor decoder;
    decoder.setTargetRoot(root);
    // A target equal to the root itself is refused.
    EXPECT_FALSE(decoder.DecodeToFile(source, root, {}, QStringLiteral("jpg")));
}

// Links inside the folders are followed only while they stay inside.
TEST(Confinement, LinksLeadingOutsideAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "real" holds the installation; "elsewhere" stands outside both roots.
    const QString real = dir.filePath(QStringLiteral("real"));
    const QString content = real + QStringLiteral("/data/photo");
    const QString personal = real + QStringLiteral("/folders/8б");
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    for (const QString &folder : {content, personal, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(content + QStringLiteral("/a.jpg"), picture());
    writeFile(elsewhere + QStringLiteral("/secret.jpg"), picture());
    writeFile(elsewhere + QStringLiteral("/victim.jpg"), "not to be overwritten");
    // A link from inside to a file that is also inside is allowed.
    ASSERT_TRUE(QFile::link(content + QStringLiteral("/a.jpg"), content + QStringLiteral("/alias.jpg")));
    // A link inside that points outside must not be followed for reading.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/secret.jpg"), content + QStringLiteral("/leak.jpg")));
    // A folder link inside the personal folder that leads out of the target root.
    ASSERT_TRUE(QFile::link(elsewhere, personal + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/victim.jpg"), personal + QStringLiteral("/victim.jpg")));
    // Dangling link: writing through it would create new.jpg in elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/new.jpg"), personal + QStringLiteral("/dangling.jpg")));
    // The whole installation reached through a link.
    const QString install = dir.filePath(QStringLiteral("install"));
    // The whole tree is also reachable through a link. Roots and paths spelled through it must
    // still match each other.
    ASSERT_TRUE(QFile::link(real, install));

    struct Case { const char *name; QString source; QString target; bool allowed; };
    const QString viaLink = install + QStringLiteral("/data/photo");
    const QString personalViaLink = install + QStringLiteral("/folders/8б");
    // Each case uses a fresh decoder and only jpg content, so a refusal comes from confinement
    // alone.
    const Case cases[] = {
        {"plain copy", content + "/a.jpg", personal + "/copy.jpg", true},
        {"link to a file inside", content + "/alias.jpg", personal + "/copy2.jpg", true},
        {"folders reached through a link", viaLink + "/a.jpg", personalViaLink + "/copy3.jpg", true},
        {"source link to a file outside", content + "/leak.jpg", personal + "/copy4.jpg", false},
        {"target below a linked folder outside", content + "/a.jpg", personal + "/out/new.jpg", false},
        {"target a link to a file outside", content + "/a.jpg", personal + "/victim.jpg", false},
        {"target a link to nothing yet", content + "/a.jpg", personal + "/dangling.jpg", false},
        // Opening takes ".." after the link, so this names elsewhere's parent, not the personal folder.
        {"target through a link and back up", content + "/a.jpg", personal + "/out/../fresh.jpg", false},
        {"source down and back up", content + "/../photo/a.jpg", personal + "/copy5.jpg", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Paths and folders are spelled alike, as callers build both from one base.
        const bool viaInstallLink = c.source.startsWith(install);
        TDecryptor decoder;
        decoder.setSourceRoot((viaInstallLink ? install : real) + QStringLiteral("/data"));
        decoder.setTargetRoot((viaInstallLink ? install : real) + QStringLiteral("/folders"));
        EXPECT_EQ(decoder.DecodeToFile(c.source, c.target, {}, QStringLiteral("jpg")), c.allowed)
            << decoder.errorString().toStdString();
    }
    // Only the original two files remain in elsewhere, so neither new.jpg nor an overwrite came in
    // through a link.
    EXPECT_EQ(entries(elsewhere), QStringList({QStringLiteral("secret.jpg"), QStringLiteral("victim.jpg")}));
    // out/.. resolves to elsewhere's parent, the temporary folder, where no fresh.jpg may appear.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("fresh.jpg"))));
    EXPECT_EQ(readFile(elsewhere + QStringLiteral("/victim.jpg")), QByteArray("not to be overwritten"));
}

// ---------------------------------------------------------------------------
// What a decode may read and hold

// Bytes this process has read through system calls so far; memory and time
// play no part in it.
qint64 bytesRead()
{
    // -1 when /proc is unavailable, which the callers assert against.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // rchar counts bytes returned by read-type system calls, whether or not they came from the
        // page cache. The number follows the 6-character prefix.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A file of `size` bytes that takes no room on disk: all zeros but for a
// marker at each end.
void makeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Extending the file this way leaves the position at 0, so "head" lands at the first byte.
    ASSERT_TRUE(file.resize(size));
    ASSERT_EQ(file.write("head"), 4);
    // The tail marker occupies the last 4 bytes, for example bytes 1073741820 to 1073741823 of a 1
    // GiB file.
    ASSERT_TRUE(file.seek(size - 4));
    ASSERT_EQ(file.write("tail"), 4);
}

constexpr qint64 GiB = qint64(1) << 30;
constexpr qint64 MiB = qint64(1) << 20;

TEST(Limits, AnAviIsRefusedWithoutReadingIt)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("v.avi"));
    // A 1 GiB video; reading it would push rchar far past the 1 MiB bound below.
    makeSparse(video, GiB);
    const QString target = dir.filePath(QStringLiteral("copy.avi"));

    // Measured around both calls, so neither may read the video's content.
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    TDecryptor decoder;
    EXPECT_FALSE(decoder.Decode(video, {}, QStringLiteral("avi")));
    EXPECT_FALSE(decoder.errorString().isEmpty());
    EXPECT_FALSE(decoder.DecodeToFile(video, target, {}, QStringLiteral("avi")));
    // The 1 MiB bound leaves room for incidental reads by the process while ruling out reading the
    // video.
    EXPECT_LT(bytesRead() - before, MiB);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(Limits, AStreamBeyondItsLimitIsRefusedBeforeReading)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.doc"));
    makeSparse(big, GiB);
    TDecryptor decoder;
    // The default is 512 MiB, half of the 1 GiB file.
    ASSERT_EQ(decoder.streamLimit(), 512 * MiB);
    const qint64 before = bytesRead();
    EXPECT_FALSE(decoder.Decode(big, {}, QStringLiteral("doc")));
    EXPECT_LT(bytesRead() - before, MiB);
    // The refusal gives a reason that mentions the size ("more than").
    EXPECT_TRUE(decoder.errorString().contains(QStringLiteral("more than"))) << decoder.errorString().toStdString();

    // A movie is tested whole, so a copy of one is bound by the limit too.
    const QString film = dir.filePath(QStringLiteral("big.swf"));
    makeSparse(film, GiB);
    // A copy of a movie must test the whole movie, so it hits the same limit before reading;
    // `before` is not reset, so both refusals share the 1 MiB bound.
    EXPECT_FALSE(decoder.DecodeToFile(film, dir.filePath(QStringLiteral("copy.swf")), {}, QStringLiteral("swf")));
    EXPECT_LT(bytesRead() - before, MiB);

    const QString small = dir.filePath(QStringLiteral("small.doc"));
    writeFile(small, QByteArray(1000, 'x'));
    // The limit is inclusive: a 1000-byte file fits a limit of 1000.
    decoder.setStreamLimit(1000);
    EXPECT_EQ(decode(decoder, small, {}, QStringLiteral("doc")), QByteArray(1000, 'x'));
    // One byte less and the same file is refused.
    decoder.setStreamLimit(999);
    EXPECT_EQ(decode(decoder, small, {}, QStringLiteral("doc")), std::nullopt);
    // The copy of a type that is not tested whole is not bound by it.
    EXPECT_TRUE(decoder.DecodeToFile(small, dir.filePath(QStringLiteral("copy.doc")), {}, QStringLiteral("doc")));
}

TEST(Limits, TheStreamLimitIsASetting)
{
    // Each case names the setting's string value and the limit it should give.
    const struct
    {
        const char *value; // nullptr: not set
        qint64 limit;
    } cases[] = {
        {nullptr, TDecryptor::DefaultStreamLimit},
        {"1048576", 1048576},
        {" 2048 ", 2048},
        {"0", TDecryptor::DefaultStreamLimit},
        {"-5", TDecryptor::DefaultStreamLimit},
        {"much", TDecryptor::DefaultStreamLimit},
    };
    for (const auto &c : cases) {
        velorix::MemorySettings settings;
        // A fresh MemorySettings per case, so an unset row truly has no value.
        if (c.value)
            settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("MaxMediaStreamBytes"),
                              QString::fromLatin1(c.value));
        // Reads GeneralSettings/MaxMediaStreamBytes. Surrounding spaces are trimmed, and zero,
        // negative or non-numeric values fall back to the default.
        EXPECT_EQ(TDecryptor::StreamLimit(settings), c.limit) << (c.value ? c.value : "(not set)");
    }
}

TEST(DecodeToFile, AScrambledPictureIsDecipheredAcrossBlocks)
{
    QTemporaryDir dir;
    // Several copy blocks long, and not a whole number of them or of the key.
    QByteArray plain = picture();
    // Padded to 3 MiB + 7 bytes, which is no whole number of MiB and, for the 3- and 17-byte keys,
    // no whole number of keys.
    plain.append(QByteArray(3 * MiB + 7 - plain.size(), '\x5A'));
    // Marks every 4099th byte so a block deciphered with the wrong key phase shows up as a
    // mismatch.
    for (qsizetype i = 0; i < plain.size(); i += 4099)
        plain[i] = char(i * 31);
    // The loop overwrote byte 0 (i = 0 gives 0), so the picture header is restored to keep a valid
    // picture at the front.
    plain.replace(0, picture().size(), picture());
    const QString source = dir.filePath(QStringLiteral("big.jpg"));
    const QString target = dir.filePath(QStringLiteral("copy.jpg"));
    // The empty key is scrambled with kA5, because the decoder uses the default for it.
    for (const QByteArray &key : {QByteArray("abc"), QByteArray("key of seventeen!"), QByteArray()}) {
        SCOPED_TRACE(key.toStdString());
        // Scrambled this way, the file fails the picture test as stored, so DecodeToFile must
        // decipher it.
        writeFile(source, scramble(plain, key.isEmpty() ? kA5 : key));
        TDecryptor decoder;
        ASSERT_TRUE(decoder.DecodeToFile(source, target, key, QStringLiteral("jpg")))
            << decoder.errorString().toStdString();
        // Comparing with == under EXPECT_TRUE keeps a failure from printing two 3 MiB buffers.
        EXPECT_TRUE(readFile(target) == plain);
    }
}

// A copy's memory does not grow with the file: a child process with little
// room to spare copies a file far larger than that room.
TEST(DecodeToFile, ABigCopyNeedsNoMoreMemoryThanABlock)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.doc"));
    const QString target = dir.filePath(QStringLiteral("copy.doc"));
    // 256 MiB, four times the 64 MiB of spare room the child gets, and below the default stream
    // limit.
    const qint64 size = 256 * MiB;
    makeSparse(source, size);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // statm's first field is the process's total size in pages.
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            _exit(2);
        // Multiplying by the page size gives the address space already in use, in bytes.
        const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toLongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
        // The address space may grow by at most 64 MiB, so holding the whole 256 MiB file would
        // fail.
        const rlimit room{used + rlim_t(64 * MiB), used + rlim_t(64 * MiB)};
        if (used == 0 || setrlimit(RLIMIT_AS, &room) != 0)
            _exit(2);
        TDecryptor decoder;
        // Exit 0 means the copy succeeded, 1 that it failed, and 2 (above) that the limit could
        // not be set.
        _exit(decoder.DecodeToFile(source, target, {}, QStringLiteral("doc")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 2 would mean the setup failed rather than the copy.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the copy failed within the room it had";

    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Full size plus both end markers show the whole file was copied, gaps included.
    EXPECT_EQ(copy.size(), size);
    EXPECT_EQ(copy.read(4), "head");
    ASSERT_TRUE(copy.seek(size - 4));
    EXPECT_EQ(copy.read(4), "tail");
}

} // namespace
