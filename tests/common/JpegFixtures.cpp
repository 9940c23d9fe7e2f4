/*
 * Builds JPEG test pictures in memory with libjpeg, and edits their bytes to make damaged or
 * costly ones. All writing goes through the jpegWith overload that takes a row painter; the other
 * makers only fill in options and a painter. The editors find the frame header with
 * frameHeaderOffset, or the last scan by its markers, and then patch or copy bytes. They return
 * the input unchanged when they find nothing to edit.
 */
#include "JpegFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace velorix::test {

QByteArray jpegPicture(int width, int height, int components, bool progressive)
{
    JpegOptions options;
    options.width = width;
    options.height = height;
    options.components = components;
    options.progressive = progressive;
    // libjpeg's defaults, as this fixture has always written them.
    options.hSampling = 2;
    options.vSampling = 2;
    return jpegWith(options);
}

QByteArray jpegWith(const JpegOptions &options)
{
    // Each sample is (x·7 + y·13) masked to 0..255, where x counts samples across the row,
    // components included. For example, x = 1 and y = 2 gives 33.
    const int samples = options.width * options.components;
    return jpegWith(options, [samples](int y, unsigned char *row) {
        for (int x = 0; x < samples; ++x)
            row[x] = static_cast<unsigned char>((x * 7 + y * 13) & 0xFF);
    });
}

QByteArray jpegWith(const JpegOptions &options, const std::function<void(int y, unsigned char *row)> &paintRow)
{
    const int width = options.width;
    const int height = options.height;
    const int components = options.components;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // libjpeg's standard error handler ends the process on a fatal error instead of returning to
    // this function.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates the output buffer and sets out and outSize. The bytes are copied into a
    // QByteArray and the buffer is released with std::free.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // 3 components are written as RGB and 4 as CMYK; any other count is written as grayscale.
    info.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that must be set before this call. The options
    // below override what the defaults chose.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    // Only the first (luma) component's sampling is changed, and only for colour pictures; grey
    // and CMYK keep the defaults.
    if (components == 3) {
        info.comp_info[0].h_samp_factor = options.hSampling;
        info.comp_info[0].v_samp_factor = options.vSampling;
    }
    // The progressive scan script replaces the default single scan.
    if (options.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    // A value of 0 writes no restart markers.
    info.restart_in_rows = options.restartRows;
    jpeg_start_compress(&info, TRUE);
    if (options.exif) {
        static const char exif[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
        // Markers may only be written after jpeg_start_compress and before the first scanline. The
        // size leaves out the literal's terminating null.
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif), sizeof exif - 1);
    }
    // One row buffer, width × components bytes, is reused; the painter refills it for every
    // scanline.
    std::vector<unsigned char> row(size_t(width * components));
    while (info.next_scanline < info.image_height) {
        paintRow(int(info.next_scanline), row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray picture(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return picture;
}

// Starts after the two SOI bytes without checking them. Frame markers are C0 to CF, except C4
// (Huffman tables), C8 (reserved) and CC (arithmetic conditioning). A length counts its own two
// bytes but not the marker, so a segment of length 16 found at 2 moves the walk to 20. A byte
// other than FF where a marker should be gives -1.
int frameHeaderOffset(const QByteArray &jpeg)
{
    // Walks the marker segments from SOI to the first start of frame.
    int i = 2;
    while (i + 4 <= jpeg.size()) {
        if (uchar(jpeg.at(i)) != 0xFF)
            return -1;
        const uchar marker = uchar(jpeg.at(i + 1));
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return i + 2;
        const int length = uchar(jpeg.at(i + 2)) << 8 | uchar(jpeg.at(i + 3));
        i += 2 + length;
    }
    return -1;
}

QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    const int at = frameHeaderOffset(jpeg);
    if (at < 0)
        return jpeg;
    // Length (2), precision (1), height (2), width (2).
    jpeg[at + 3] = char(height >> 8);
    jpeg[at + 4] = char(height & 0xFF);
    jpeg[at + 5] = char(width >> 8);
    jpeg[at + 6] = char(width & 0xFF);
    return jpeg;
}

QByteArray withLastScanRepeated(const QByteArray &jpeg, int times)
{
    // The last scan runs from the last start-of-scan marker up to the end-of-image marker. If
    // either marker is missing, or they are out of order, the input comes back unchanged.
    const qsizetype scan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (scan < 0 || end < scan)
        return jpeg;
    // Everything before the end-of-image marker, then `times` copies of the last scan, then the
    // marker. With times = 50 the scan appears 51 times.
    QByteArray repeated = jpeg.left(end);
    for (int i = 0; i < times; ++i)
        repeated += jpeg.mid(scan, end - scan);
    return repeated + jpeg.mid(end);
}

QByteArray flatProgressive(int size)
{
    JpegOptions options;
    options.width = options.height = size;
    options.components = 1;
    options.progressive = true;
    // Every sample is 200, so each block codes to very few bytes.
    return jpegWith(options, [size](int, unsigned char *row) { std::fill(row, row + size, 200); });
}

QByteArray arithmeticSizeBomb()
{
    JpegOptions options;
    options.arithmetic = true;
    // The default options give a 64 × 48 colour picture; only its header is changed to the larger
    // size.
    return withFrameSize(jpegWith(options), 65500, 65500);
}

QByteArray repeatedScanBomb()
{
    return withLastScanRepeated(flatProgressive(2048), 50);
}

QByteArray withPrecision(QByteArray jpeg, int bits)
{
    const int at = frameHeaderOffset(jpeg);
    // The precision byte follows the two length bytes; a picture without a frame header comes back
    // unchanged.
    if (at >= 0)
        jpeg[at + 2] = char(bits);
    return jpeg;
}

} // namespace velorix::test
