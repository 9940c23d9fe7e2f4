#include "PrintRequests.h"

#include "SwfReader.h"

#include <QtEndian>

namespace velorix {

namespace {

constexpr char GetUrlAction = char(0x83);

bool startsWithIgnoringCase(const QByteArray &text, const char *prefix)
{
    const QByteArray p(prefix);
    return text.size() >= p.size() && text.left(p.size()).toLower() == p;
}

} // namespace

bool PrintRequests::isPrintAddress(const QByteArray &url, bool *asBitmap)
{
    const bool bitmap = startsWithIgnoringCase(url, "printasbitmap:");
    if (!bitmap && !startsWithIgnoringCase(url, "print:"))
        return false;
    if (asBitmap)
        *asBitmap = bitmap;
    return true;
}

QByteArray PrintRequests::redirectLevelTargets(const QByteArray &movie, int *rewritten)
{
    if (rewritten)
        *rewritten = 0;
    // Cheap test first: most uncompressed movies hold no print address.
    if (movie.startsWith("FWS") && !movie.toLower().contains("print"))
        return movie;
    SwfMovie read = SwfReader().read(movie);
    if (!read.info.isValid() || read.info.isActionScript3())
        return movie;

    // Actions live in DoAction and DoInitAction tags, sprites, buttons and
    // clip events; a scan of the whole body finds them all. A GetURL action
    // is 0x83, a 16-bit length and two zero-terminated texts filling it
    // exactly: a chance match in other data is all but impossible.
    QByteArray &body = read.body;
    int count = 0;
    for (qsizetype i = body.indexOf(GetUrlAction); i >= 0 && i + 3 <= body.size();
         i = body.indexOf(GetUrlAction, i + 1)) {
        const int length = qFromLittleEndian<quint16>(body.constData() + i + 1);
        const qsizetype start = i + 3;
        if (length < 2 || start + length > body.size() || body.at(start + length - 1) != '\0')
            continue;
        const qsizetype urlEnd = body.indexOf('\0', start);
        if (urlEnd < 0 || urlEnd >= start + length - 1)
            continue;
        const QByteArray url = body.mid(start, urlEnd - start);
        const qsizetype targetStart = urlEnd + 1;
        const QByteArray target = body.mid(targetStart, start + length - 1 - targetStart);
        if (target.contains('\0') || !isPrintAddress(url) || !target.startsWith("_level"))
            continue;
        body.replace(targetStart, 6, "_print");
        ++count;
    }
    if (count == 0)
        return movie;
    if (rewritten)
        *rewritten = count;
    QByteArray out("FWS");
    out.append(char(read.info.version()));
    QByteArray length(4, '\0');
    qToLittleEndian<quint32>(quint32(8 + body.size()), length.data());
    out.append(length);
    out.append(body);
    return out;
}

} // namespace velorix
