// libFuzzer target for the AVI chunk walk of the video render test: any
// bytes, no crash, no sanitizer report; and a file found plausible stays so
// when more bytes follow it (the walk never judges by what lies beyond the
// movie data's start).

#include <AviLayout.h>

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

velorix::AviLayout inspect(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        std::abort();
    return velorix::inspectAviLayout(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (inspect(input) == velorix::AviLayout::Plausible
        && inspect(input + QByteArray(64, '\xff')) != velorix::AviLayout::Plausible)
        std::abort();
    return 0;
}
