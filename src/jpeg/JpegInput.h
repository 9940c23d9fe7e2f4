#pragma once

#include <QByteArray>
#include <QString>

#include <csetjmp>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

class QIODevice;

namespace velorix::jpeg {

/// libjpeg's error manager for a decompression that returns instead of
/// ending the process. The caller sets `jump` with setjmp() before any
/// libjpeg call; a fatal error formats its message and jumps there. Nothing
/// between setjmp() and the jump may own a C++ object with a destructor,
/// since the jump skips it: keep such state in a struct allocated before.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    /// Why libjpeg gave up, or else the first warning about damaged data.
    char message[JMSG_LENGTH_MAX];
    /// A warning came: the data is damaged, or ended early.
    bool warned;
    /// Set once output rows are produced: from then on a warning that the
    /// data ended sets `endReached`.
    bool watchForEnd;
    bool endReached;
    /// Whatever the caller's own callbacks need to find again.
    void *owner;
};

/// The manager `info` reports to; valid in any callback of a decompressor
/// started with start().
ErrorManager *errorsOf(j_common_ptr info);

/// Gives up with `message`, as a fatal error of libjpeg would: for the
/// caller's callbacks (a progress monitor).
[[noreturn]] void giveUp(j_common_ptr info, const char *message);

/// Clears `errors`, attaches it to `info` and creates the decompressor.
/// Call after setjmp(errors.jump); destroy `info` with
/// jpeg_destroy_decompress() on both ways out.
void createDecompressor(jpeg_decompress_struct &info, ErrorManager &errors, void *owner = nullptr);

/// createDecompressor() reading from `data`, which must outlive the
/// decompression. Empty data is a fatal error.
void start(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &data, void *owner = nullptr);

/// Feeds libjpeg from a device a block at a time, so that reading a header
/// never needs the whole file in memory. A device that ends early ends in
/// an end-of-image marker, as libjpeg's memory source ends.
struct DeviceSource
{
    jpeg_source_mgr base;
    QIODevice *device;
    char *buffer;
    qint64 capacity;
};

/// Makes `info` read through `source` from `device`'s current position,
/// with `buffer` (of `capacity` bytes) for the blocks.
void readFrom(jpeg_decompress_struct &info, DeviceSource &source, QIODevice &device, char *buffer,
              qint64 capacity);

/// True when a JPEG header (dimensions, colour space) parses from what
/// `device` holds from its current position; the picture data is not
/// decoded. Otherwise false, with libjpeg's reason in `error`.
bool headerParses(QIODevice &device, QString *error = nullptr);

} // namespace velorix::jpeg
