/*
 * Wraps libjpeg so that a failure returns to the caller instead of ending the process, and feeds
 * it from a QIODevice a block at a time. createDecompressor() installs the error callbacks on an
 * ErrorManager. start() then reads from memory, while readFrom() installs the device source. A
 * fatal error or giveUp() stores a message and longjmps to the manager's jump buffer, and warnings
 * are only recorded. headerParses() puts these together in a setjmp-guarded header read.
 */
#include "JpegInput.h"

#include <QIODevice>

#include <jerror.h>

namespace velorix::jpeg {

namespace {

[[noreturn]] void errorExit(j_common_ptr info)
{
    ErrorManager *errors = errorsOf(info);
    // The text is formatted before the jump, while `info` still holds the error's code and
    // arguments.
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings about damaged data are remembered, not printed: a picture is
// shown as far as it decodes, and a header test judges the header alone.
void emitMessage(j_common_ptr info, int level)
{
    // libjpeg reports warnings at level -1; zero and above are trace messages, ignored here.
    if (level >= 0)
        return;
    ErrorManager *errors = errorsOf(info);
    // Only the first warning's text is kept, so later ones cannot hide the first sign of damage.
    if (!errors->warned)
        info->err->format_message(info, errors->message);
    errors->warned = true;
    const int code = info->err->msg_code;
    // The data counts as ended when the source ran dry or the marker hit is end-of-image, as
    // sourceFill() supplies when the device has nothing left.
    const bool atEnd = code == JWRN_JPEG_EOF
                       || (code == JWRN_HIT_MARKER
                           && reinterpret_cast<j_decompress_ptr>(info)->unread_marker == JPEG_EOI);
    if (atEnd && errors->watchForEnd)
        errors->endReached = true;
}

void outputNothing(j_common_ptr) {}

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr info)
{
    // An empty read yields a two-byte end-of-image marker, so libjpeg finishes as on truncated
    // data; returning TRUE every time means the source never suspends.
    static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
    auto *source = reinterpret_cast<DeviceSource *>(info->src);
    const qint64 got = source->device->read(source->buffer, source->capacity);
    if (got <= 0) {
        source->base.next_input_byte = endOfImage;
        source->base.bytes_in_buffer = 2;
        return TRUE;
    }
    source->base.next_input_byte = reinterpret_cast<const JOCTET *>(source->buffer);
    source->base.bytes_in_buffer = size_t(got);
    return TRUE;
}

void sourceSkip(j_decompress_ptr info, long count)
{
    auto *source = reinterpret_cast<DeviceSource *>(info->src);
    // With 30 bytes buffered and a skip of 100, the loop drops 30 and refills, then 70 bytes are
    // stepped over in the new block.
    while (count > long(source->base.bytes_in_buffer)) {
        count -= long(source->base.bytes_in_buffer);
        sourceFill(info);
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= size_t(count);
}

// What a header test keeps across a fatal error; allocated before setjmp.
struct HeaderTest
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    DeviceSource source;
};

// Kept free of C++ objects with destructors: the jump skips them.
bool parseHeader(HeaderTest *test, QIODevice &device, char *buffer, qint64 capacity)
{
    // A nonzero return is the longjmp from errorExit() or giveUp(), with the message already
    // stored.
    if (setjmp(test->errors.jump))
        return false;
    createDecompressor(test->info, test->errors);
    readFrom(test->info, test->source, device, buffer, capacity);
    // With an image required, a stream holding only tables is the other possible answer, and it
    // carries no picture.
    if (jpeg_read_header(&test->info, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(test->errors.message, sizeof test->errors.message, "no picture in the data");
        return false;
    }
    return true;
}

} // namespace

ErrorManager *errorsOf(j_common_ptr info)
{
    // The manager's first member is libjpeg's own, so the two share an address.
    return reinterpret_cast<ErrorManager *>(info->err);
}

void giveUp(j_common_ptr info, const char *message)
{
    ErrorManager *errors = errorsOf(info);
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    std::longjmp(errors->jump, 1);
}

void createDecompressor(jpeg_decompress_struct &info, ErrorManager &errors, void *owner)
{
    // The defaults come first and then the three overrides, all before jpeg_create_decompress(),
    // so that creation errors also jump.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = emitMessage;
    errors.base.output_message = outputNothing;
    errors.message[0] = '\0';
    errors.warned = false;
    errors.watchForEnd = false;
    errors.endReached = false;
    errors.owner = owner;
    jpeg_create_decompress(&info);
}

void start(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &data, void *owner)
{
    createDecompressor(info, errors, owner);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
}

void readFrom(jpeg_decompress_struct &info, DeviceSource &source, QIODevice &device, char *buffer,
              qint64 capacity)
{
    source.device = &device;
    source.buffer = buffer;
    source.capacity = capacity;
    source.base.init_source = sourceInit;
    source.base.fill_input_buffer = sourceFill;
    source.base.skip_input_data = sourceSkip;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = sourceTerm;
    // An empty buffer makes libjpeg's first read call sourceFill().
    source.base.next_input_byte = nullptr;
    source.base.bytes_in_buffer = 0;
    info.src = &source.base;
}

bool headerParses(QIODevice &device, QString *error)
{
    // The block buffer lives in this frame, outside parseHeader(), so the jump never skips its
    // destructor.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    HeaderTest test{};
    const bool ok = parseHeader(&test, device, buffer.data(), buffer.size());
    // Destroyed on both outcomes, as createDecompressor() requires.
    jpeg_destroy_decompress(&test.info);
    if (!ok && error)
        *error = QString::fromLocal8Bit(test.errors.message);
    return ok;
}

} // namespace velorix::jpeg
