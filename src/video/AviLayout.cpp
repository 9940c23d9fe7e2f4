#include "AviLayout.h"

#include <QByteArray>
#include <QIODevice>

namespace velorix {

namespace {

quint32 littleEndian32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// Reads exactly `count` bytes at `offset`; empty when the file is shorter.
QByteArray readAt(QIODevice &file, qint64 offset, int count)
{
    if (!file.seek(offset))
        return {};
    QByteArray bytes = file.read(count);
    return bytes.size() == count ? bytes : QByteArray();
}

} // namespace

AviLayout inspectAviLayout(QIODevice &file, int maxChunks)
{
    const qint64 size = file.size();
    const QByteArray riff = readAt(file, 0, 12);
    if (riff.isEmpty() || !riff.startsWith("RIFF") || riff.mid(8, 4) != "AVI ")
        return AviLayout::NotAvi;

    // The RIFF size of old or cut files is often wrong: the file's own size
    // bounds the walk.
    bool headers = false;
    qint64 at = 12;
    for (int n = 0; n < maxChunks && at + 8 <= size; ++n) {
        // A list's type follows its header; a plain chunk at the very end
        // may have no more than its header.
        QByteArray chunk = readAt(file, at, 12);
        if (chunk.isEmpty())
            chunk = readAt(file, at, 8);
        if (chunk.isEmpty())
            return AviLayout::Damaged;
        const QByteArray id = chunk.left(4);
        const qint64 length = littleEndian32(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (id == "LIST" && chunk.size() == 12) {
            const QByteArray type = chunk.mid(8, 4);
            if (type == "hdrl") {
                // The main header comes first, whole.
                const QByteArray main = readAt(file, body + 4, 8);
                if (length < 4 + 8 + 56 || main.isEmpty() || !main.startsWith("avih")
                    || littleEndian32(main.constData() + 4) < 56 || body + 4 + 8 + 56 > size)
                    return AviLayout::Damaged;
                headers = true;
            } else if (type == "movi") {
                // At least one data chunk's header inside the list and the file.
                const qint64 end = qMin(body + length, size);
                return headers && length >= 4 + 8 && body + 4 + 8 <= end ? AviLayout::Plausible
                                                                            : AviLayout::Damaged;
            }
        }
        at = body + length + (length & 1);
    }
    return AviLayout::Damaged;
}

} // namespace velorix
