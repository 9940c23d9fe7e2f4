// libFuzzer target for the native SWF reader and the AVM1 decoder.
// Besides "no crash, no sanitizer report", it checks that the cheap and the
// full reading paths agree and that an accepted movie is self-consistent.

#include "Avm1Decoder.h"
#include "SwfMovie.h"
#include "SwfReader.h"

#include <cstdint>
#include <cstdlib>

using namespace velorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const QByteArray input = QByteArray::fromRawData(bytes, qsizetype(size));

    SwfReader reader;
    // Bounded memory per input; the limit check itself is part of what is fuzzed.
    reader.setMaximumBodySize(16 * 1024 * 1024);
    const SwfInfo info = reader.inspect(bytes, qint64(size));
    const SwfMovie movie = reader.read(input);

    if (info.isValid() != movie.info.isValid() || info.errorString() != movie.info.errorString())
        std::abort();
    if (info.isValid()) {
        // The body is what the data held, never more than its declared length.
        const bool lengthGiven = info.fileLength() >= 13;
        if (movie.body.size() != info.bodyLength() || movie.tags.size() != info.tagCount()
            || info.showFrameCount() > info.tagCount()
            || (lengthGiven && movie.body.size() > qsizetype(info.fileLength()) - 8)
            || (info.isComplete() && movie.body.size() != qsizetype(info.fileLength()) - 8))
            std::abort();
        for (const SwfTag &tag : movie.tags) {
            if (tag.code == SwfTagCode::DoAction)
                Avm1Decoder::decode(tag.data);
        }
    }
    // Most inputs are no movie at all: let them exercise the action decoder too.
    Avm1Decoder::decode(input);
    return 0;
}
