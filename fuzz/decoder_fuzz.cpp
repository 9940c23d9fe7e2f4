// libFuzzer target for the content decoder. The first byte picks a key
// length (0: the default key), the key follows, and the rest is a media file
// decoded as each type, in memory and as a copy. Besides "no crash, no
// sanitizer report", what comes back must be the file as stored or
// deciphered, and the copy must hold exactly what Decode() returns.

#include "FuzzFiles.h"

#include <uDecryptor.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using velorix::TDecryptor;
using velorix::fuzz::readFile;

namespace {

[[noreturn]] void reject(const char *type, const char *what)
{
    std::fprintf(stderr, "decoder, type %s: %s\n", type, what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (size == 0)
        return 0;
    const size_t keyLength = std::min<size_t>(data[0] % 5, size - 1);
    const QByteArray key(reinterpret_cast<const char *>(data + 1), qsizetype(keyLength));
    const QByteArray content(reinterpret_cast<const char *>(data + 1 + keyLength), qsizetype(size - 1 - keyLength));
    QByteArray deciphered = content;
    TDecryptor::Decipher(deciphered, key);

    const QString source = dir.filePath(QStringLiteral("media"));
    const QString target = dir.filePath(QStringLiteral("copy"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            reject("-", "fixture not written");
    }

    for (const char *type : {"swf", "jpg", "avi", "doc"}) {
        QFile::remove(target);
        TDecryptor decoder;
        const std::unique_ptr<QBuffer> stream = decoder.Decode(source, key, QString::fromLatin1(type));
        const bool copied = decoder.DecodeToFile(source, target, key, QString::fromLatin1(type));
        if (!stream) {
            if (copied)
                reject(type, "copied what Decode() refused");
            if (decoder.errorString().isEmpty())
                reject(type, "failed without a reason");
            continue;
        }
        const QByteArray bytes = stream->data();
        if (bytes != content && bytes != deciphered)
            reject(type, "neither as stored nor deciphered");
        if (qstrcmp(type, "doc") == 0 && bytes != content)
            reject(type, "an untested type came back changed");
        if (!copied)
            reject(type, "Decode() gave content that DecodeToFile() did not copy");
        if (readFile(target) != bytes)
            reject(type, "the copy differs from the decoded content");
    }
    return 0;
}
