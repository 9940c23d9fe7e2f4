#include "uDecryptor.h"

#include "MediaNaming.h"
#include "SwfReader.h"

#include <FolderHandle.h>
#include <JpegInput.h>
#include <Path.h>
#include <SafeFile.h>
#include <Settings.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace velorix {

namespace {

const char DefaultKeyByte = char(0xA5);

// What a copy reads and writes at a time: the copy's memory does not grow
// with the file.
constexpr qint64 CopyBlockSize = 256 * 1024;

// The key as it applies from `offset` of the file on: Decipher() on bytes
// that start there with this key gives what it gives on the whole file.
QByteArray keyFrom(const QByteArray &key, qint64 offset)
{
    const qsizetype shift = qsizetype(offset % key.size());
    return key.mid(shift) + key.left(shift);
}

// One period of the key as the layout applies it from offset 0: key[1], key[2],
// ..., key[0]; repeated to a block of a few KiB, so the XOR loop runs over
// long, contiguous stretches and restarts at a whole number of periods.
QByteArray expandedPattern(const QByteArray &key, qsizetype size)
{
    const qsizetype length = key.size();
    const qsizetype periods = std::max<qsizetype>(1, (4096 + length - 1) / length);
    const qsizetype patternSize = std::min(length * periods, std::max(size, length));
    QByteArray pattern(patternSize, Qt::Uninitialized);
    char *out = pattern.data();
    std::memcpy(out, key.constData() + 1, size_t(length - 1));
    out[length - 1] = key.at(0);
    // Double the filled part, a whole number of periods, until the block is full.
    for (qsizetype filled = length; filled < patternSize; filled *= 2)
        std::memcpy(out + filled, out, size_t(std::min(filled, patternSize - filled)));
    return pattern;
}

#if defined(__GNUC__)
// Sixteen bytes at a time where the compiler offers vector types (SSE2 and
// NEON are the base of x86-64 and ARM64); the XOR of whole words otherwise.
typedef unsigned char Chunk __attribute__((vector_size(16)));
#else
typedef std::uint64_t Chunk;
#endif

// Through memcpy, which compiles to unaligned moves: neither the content nor
// the pattern need be aligned.
Chunk load(const char *at)
{
    Chunk chunk;
    std::memcpy(&chunk, at, sizeof chunk);
    return chunk;
}

void store(char *at, Chunk chunk)
{
    std::memcpy(at, &chunk, sizeof chunk);
}

// data[i] ^= pattern[i] for i < n, four chunks a round.
void xorBlock(char *data, const char *pattern, qsizetype n)
{
    constexpr qsizetype W = sizeof(Chunk);
    qsizetype i = 0;
    for (; i + 4 * W <= n; i += 4 * W) {
        const Chunk d0 = load(data + i) ^ load(pattern + i);
        const Chunk d1 = load(data + i + W) ^ load(pattern + i + W);
        const Chunk d2 = load(data + i + 2 * W) ^ load(pattern + i + 2 * W);
        const Chunk d3 = load(data + i + 3 * W) ^ load(pattern + i + 3 * W);
        store(data + i, d0);
        store(data + i + W, d1);
        store(data + i + 2 * W, d2);
        store(data + i + 3 * W, d3);
    }
    for (; i + W <= n; i += W)
        store(data + i, load(data + i) ^ load(pattern + i));
    for (; i < n; ++i)
        data[i] = char(data[i] ^ pattern[i]);
}

// IsJpg() on the device's content from its start.
bool deviceIsJpg(QIODevice &device)
{
    if (device.size() == 0)
        return true;
    if (!device.seek(0))
        return false;
    return velorix::jpeg::headerParses(device);
}

} // namespace

QByteArray TDecryptor::DefaultKey()
{
    return QByteArray(1, DefaultKeyByte);
}

TDecryptor::TDecryptor() = default;
TDecryptor::~TDecryptor() = default;

void TDecryptor::setSourceRoot(const QString &folder)
{
    m_sourceRoot = folder;
}

void TDecryptor::setTargetRoot(const QString &folder)
{
    m_targetRoot = folder;
}

bool TDecryptor::fail(const QString &reason)
{
    m_errorString = reason;
    return false;
}

void TDecryptor::setStreamLimit(qint64 bytes)
{
    m_streamLimit = bytes;
}

qint64 TDecryptor::StreamLimit(const velorix::Settings &settings)
{
    bool ok = false;
    const qint64 bytes = settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("MaxMediaStreamBytes"))
                             .trimmed()
                             .toLongLong(&ok);
    return ok && bytes > 0 ? bytes : DefaultStreamLimit;
}

bool TDecryptor::start(const QByteArray &key, const QString &typeName)
{
    m_errorString.clear();
    m_key = key.isEmpty() ? DefaultKey() : key;
    m_typeName = typeName;
    m_content.clear();
    // Never usable, so never worth reading, however large the file.
    if (validityTest(typeName) == ValidityTest::Never)
        return fail(QStringLiteral("\"avi\" content is never decoded"));
    return true;
}

bool TDecryptor::openSource(QFile &file, const QString &fileName)
{
    if (m_sourceRoot.isEmpty()) {
        QString error;
        return velorix::openFileForReading(file, fileName, nullptr, &error) || fail(error);
    }
    const auto outside = [&] {
        return fail(QStringLiteral("%1 lies outside the folder %2").arg(fileName, m_sourceRoot));
    };
    if (!velorix::path::isStrictlyBelow(fileName, m_sourceRoot))
        return outside();
    const velorix::FolderHandle root = velorix::FolderHandle::open(m_sourceRoot);
    if (!root.isOpen())
        return outside();
    QString error;
    return velorix::openFileForReading(file, fileName, &root, &error) || fail(error);
}

bool TDecryptor::readWhole(QFile &file, const QString &fileName)
{
    if (file.size() > m_streamLimit)
        return fail(QStringLiteral("%1 holds %2 bytes, more than the %3 a media stream may hold")
                        .arg(fileName)
                        .arg(file.size())
                        .arg(m_streamLimit));
    m_content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    return true;
}

bool TDecryptor::decodeContent(const QString &fileName, const QByteArray &key, const QString &typeName)
{
    QFile file;
    if (!start(key, typeName) || !openSource(file, fileName) || !readWhole(file, fileName))
        return false;
    const auto passes = [this](const QByteArray &content) { return IsValid(content, m_typeName); };
    if (classify(m_content, m_key, passes) != Storage::Neither)
        return true;
    // A picture that is no JPEG either way is handed on deciphered: it
    // reaches the picture window, which tells the user it cannot load it.
    if (validityTest(m_typeName) == ValidityTest::Picture) {
        Decipher(m_content, m_key);
        return true;
    }
    m_content.clear();
    return fail(QStringLiteral("%1 is no usable \"%2\" content, as stored or deciphered").arg(fileName, typeName));
}

std::unique_ptr<QBuffer> TDecryptor::Decode(const QString &fileName, const QByteArray &key,
                                            const QString &typeName)
{
    try {
        if (!decodeContent(fileName, key, typeName))
            return nullptr;
        auto stream = std::make_unique<QBuffer>();
        stream->setData(std::exchange(m_content, QByteArray()));
        stream->open(QIODevice::ReadOnly);
        return stream;
    } catch (const std::bad_alloc &) {
        m_content = QByteArray();
        fail(QStringLiteral("Not enough memory to decode %1").arg(fileName));
        return nullptr;
    }
}

bool TDecryptor::DecodeToFile(const QString &sourceFile, const QString &targetFile, const QByteArray &key,
                              const QString &typeName)
{
    try {
        return decodeToFile(sourceFile, targetFile, key, typeName);
    } catch (const std::bad_alloc &) {
        m_content = QByteArray();
        return fail(QStringLiteral("Not enough memory to decode %1").arg(sourceFile));
    }
}

bool TDecryptor::decodeToFile(const QString &sourceFile, const QString &targetFile, const QByteArray &key,
                              const QString &typeName)
{
    using velorix::FolderHandle;
    namespace path = velorix::path;

    if (!m_targetRoot.isEmpty() && !path::isStrictlyBelow(targetFile, m_targetRoot))
        return fail(QStringLiteral("%1 lies outside the folder %2").arg(targetFile, m_targetRoot));
    QFile source;
    if (!start(key, typeName) || !openSource(source, sourceFile))
        return false;

    // Which form is copied. A movie is tested whole, in memory; a picture's
    // header is read from the file; anything else is taken as stored.
    bool decipher = false;
    const ValidityTest test = validityTest(typeName);
    const bool inMemory = test == ValidityTest::Movie;
    if (inMemory) {
        if (!readWhole(source, sourceFile))
            return false;
        const Storage storage = classify(m_content, m_key, &TDecryptor::IsSwf);
        if (storage == Storage::Neither) {
            m_content.clear();
            return fail(QStringLiteral("%1 is no usable \"%2\" content, as stored or deciphered")
                            .arg(sourceFile, typeName));
        }
        decipher = storage == Storage::Scrambled;
    } else if (test == ValidityTest::Picture && !deviceIsJpg(source)) {
        // Deciphered with no second test, as Decode() gives it.
        decipher = true;
    }
    const QByteArray content = std::exchange(m_content, QByteArray());

    // The folder is opened once and the copy made in the opened folder, so a
    // link swapped in for it after the check cannot take the copy elsewhere.
    const QFileInfo target(path::localPath(targetFile));
    const FolderHandle folder = m_targetRoot.isEmpty()
                                    ? FolderHandle::open(target.path())
                                    : FolderHandle::openInside(target.path(), FolderHandle::open(m_targetRoot));
    if (!folder.isOpen())
        return fail(folder.errorString());
    velorix::SafeFile file(folder, target.fileName(), velorix::SharedFilePermissions);
    if (!file.open())
        return fail(file.errorString());

    if (inMemory) {
        // Already in memory, and already deciphered where it had to be.
        return (file.write(content) && file.commit()) || fail(file.errorString());
    }
    if (!source.seek(0))
        return fail(QStringLiteral("Cannot read %1: %2").arg(sourceFile, source.errorString()));
    QByteArray block(CopyBlockSize, Qt::Uninitialized);
    for (qint64 offset = 0;;) {
        const qint64 got = source.read(block.data(), block.size());
        if (got < 0) {
            file.cancel();
            return fail(QStringLiteral("Cannot read %1: %2").arg(sourceFile, source.errorString()));
        }
        if (got == 0)
            break;
        if (decipher)
            Decipher(block.data(), got, keyFrom(m_key, offset));
        if (!file.write(block.constData(), got))
            return fail(file.errorString());
        offset += got;
    }
    return file.commit() || fail(file.errorString());
}

bool TDecryptor::IsJpg(QIODevice &device)
{
    return deviceIsJpg(device);
}

void TDecryptor::Decipher(char *data, qsizetype size, const QByteArray &key)
{
    if (size <= 0)
        return;
    const QByteArray &usedKey = key.isEmpty() ? DefaultKey() : key;
    const QByteArray pattern = expandedPattern(usedKey, size);
    const qsizetype block = pattern.size();
    for (qsizetype offset = 0; offset < size; offset += block)
        xorBlock(data + offset, pattern.constData(), std::min(block, size - offset));
}

void TDecryptor::Decipher(QByteArray &content, const QByteArray &key)
{
    Decipher(content.data(), content.size(), key);
}

bool TDecryptor::IsSwf(const QByteArray &content)
{
    return velorix::SwfReader().inspect(content).playableFrames() > 0;
}

bool TDecryptor::IsJpg(const QByteArray &content)
{
    QBuffer buffer;
    buffer.setData(content);
    return buffer.open(QIODevice::ReadOnly) && deviceIsJpg(buffer);
}

bool TDecryptor::IsAvi(const QByteArray &)
{
    return false;
}

bool TDecryptor::IsValid(const QByteArray &content, const QString &typeName)
{
    switch (validityTest(typeName)) {
    case ValidityTest::Movie:
        return IsSwf(content);
    case ValidityTest::Picture:
        return IsJpg(content);
    case ValidityTest::Never:
        return IsAvi(content);
    case ValidityTest::None:
        break;
    }
    return true;
}

TDecryptor::Storage TDecryptor::classify(QByteArray &content, const QByteArray &key,
                                         const std::function<bool(const QByteArray &)> &passes)
{
    if (passes(content))
        return Storage::Plain;
    // Deciphered in place and back again on failure: a movie may be large.
    Decipher(content, key);
    if (passes(content))
        return Storage::Scrambled;
    Decipher(content, key);
    return Storage::Neither;
}

TDecryptor::Storage TDecryptor::Classify(QByteArray &content, const std::function<bool(const QByteArray &)> &passes)
{
    return classify(content, DefaultKey(), passes);
}

TDecryptor::Storage TDecryptor::Classify(QByteArray &content, const QString &typeName)
{
    return classify(content, DefaultKey(), [&typeName](const QByteArray &bytes) { return IsValid(bytes, typeName); });
}

bool TDecryptor::ScrambleChecked(QByteArray &content, const QString &typeName, const QString &name,
                                 QString *error)
{
    Decipher(content, QByteArray());
    // The decoder takes a file that passes as stored for a plain one.
    const Storage storage = Classify(content, typeName);
    if (storage == Storage::Plain) {
        *error = QStringLiteral("%1 scrambled still reads as plain content").arg(name);
        return false;
    }
    if (storage == Storage::Neither) {
        *error = QStringLiteral("%1 does not decipher back to its content").arg(name);
        return false;
    }
    // Classify() left it deciphered.
    Decipher(content, QByteArray());
    return true;
}

} // namespace velorix
