#include "uDecryptor.h"

#include "SwfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

const char DefaultKeyByte = char(0xA5);

// The course speaks Windows paths; elsewhere "\" would be an ordinary file
// name character, so it becomes the separator here.
QString localPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return local;
#endif
}

// The path as the file system resolves it: links followed, and ".." taken
// after the link before it, as opening the file would. For a path that does
// not exist yet, its deepest existing folder resolved plus the rest (which
// opening could not pass anyway if it climbs with ".."). Nothing for a link
// that leads nowhere.
QString resolvedPath(const QString &absolutePath)
{
    QString existing = absolutePath;
    QString rest;
    for (;;) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty() || rest.isEmpty())
                return canonical;
            return canonical.endsWith(QLatin1Char('/')) ? canonical + rest : canonical + QLatin1Char('/') + rest;
        }
        const QString parent = info.path();
        if (parent == existing)
            return QString();
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        existing = parent;
    }
}

bool strictlyBelow(const QString &file, QString folder)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (file.isEmpty() || folder.isEmpty())
        return false;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return file.size() > folder.size() && file.startsWith(folder, cs);
}

// True when `path` lies strictly below `root`, both by its name once "." and
// ".." are resolved and where its links lead; an empty root confines nothing.
bool liesBelow(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return true;
    const QString folder = QDir::current().absoluteFilePath(localPath(root));
    const QString file = QDir::current().absoluteFilePath(localPath(path));
    return strictlyBelow(QDir::cleanPath(file), QDir::cleanPath(folder))
           && strictlyBelow(resolvedPath(file), resolvedPath(folder));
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

struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's default error exit ends the process; ours returns to the test instead.
[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

// Warnings about odd but readable data are not the test's business.
void jpegQuiet(j_common_ptr) {}

// Kept free of C++ objects with destructors: longjmp skips them.
bool parseJpegHeader(const unsigned char *data, unsigned long size)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.output_message = jpegQuiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char *>(data), size);
    const int result = jpeg_read_header(&info, TRUE);
    jpeg_destroy_decompress(&info);
    return result == JPEG_HEADER_OK;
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

bool TDecryptor::decodeContent(const QString &fileName, const QByteArray &key, const QString &typeName)
{
    m_errorString.clear();
    m_key = key.isEmpty() ? DefaultKey() : key;
    m_typeName = typeName;
    m_content.clear();

    if (!liesBelow(fileName, m_sourceRoot))
        return fail(QStringLiteral("%1 lies outside the folder %2").arg(fileName, m_sourceRoot));
    const QString path = localPath(fileName);
    // A folder, a pipe or a device is no media file; a pipe would even block the read.
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1 is not a file").arg(fileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    m_content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));

    if (IsValid(m_content, m_typeName))
        return true;
    Decipher(m_content, m_key);
    if (IsValid(m_content, m_typeName))
        return true;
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
        if (!liesBelow(targetFile, m_targetRoot))
            return fail(QStringLiteral("%1 lies outside the folder %2").arg(targetFile, m_targetRoot));
        if (!decodeContent(sourceFile, key, typeName))
            return false;
        const QByteArray content = std::exchange(m_content, QByteArray());

        const QString path = localPath(targetFile);
        const QFileInfo existing(path);
        if (existing.isDir())
            return fail(QStringLiteral("%1 is a folder").arg(targetFile));
        // Read-only is the owner's missing write permission; it holds for every
        // user, as the attribute does, not only for those the system stops.
        if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner))
            return fail(QStringLiteral("%1 is read-only").arg(targetFile));

        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("Cannot write %1: %2").arg(targetFile, file.errorString()));
        if (file.write(content) != content.size()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(QStringLiteral("Cannot write %1: %2").arg(targetFile, reason));
        }
        if (!file.commit())
            return fail(QStringLiteral("Cannot write %1: %2").arg(targetFile, file.errorString()));
        return true;
    } catch (const std::bad_alloc &) {
        m_content = QByteArray();
        return fail(QStringLiteral("Not enough memory to decode %1").arg(sourceFile));
    }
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
    return SwfReader().inspect(content).playableFrames() > 0;
}

bool TDecryptor::IsJpg(const QByteArray &content)
{
    if (content.isEmpty())
        return true;
    // The header sits at the start; a size beyond what the API takes cannot matter.
    const unsigned long size = static_cast<unsigned long>(
        std::min<unsigned long long>(static_cast<unsigned long long>(content.size()), ULONG_MAX));
    return parseJpegHeader(reinterpret_cast<const unsigned char *>(content.constData()), size);
}

bool TDecryptor::IsAvi(const QByteArray &)
{
    return false;
}

bool TDecryptor::IsValid(const QByteArray &content, const QString &typeName)
{
    if (typeName == QLatin1String("swf"))
        return IsSwf(content);
    if (typeName == QLatin1String("jpg"))
        return IsJpg(content);
    if (typeName == QLatin1String("avi"))
        return IsAvi(content);
    return true;
}
