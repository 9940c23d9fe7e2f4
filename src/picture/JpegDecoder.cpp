#include "JpegDecoder.h"

#include <JpegInput.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velorix {

QSize JpegHeader::sizeAt(int denominator) const
{
    switch (denominator) {
    case 8:
        return scaled[0];
    case 4:
        return scaled[1];
    case 2:
        return scaled[2];
    default:
        return scaled[3];
    }
}

namespace {

// Many tiny scans of a progressive file cost a pass over all coefficients
// each; no real picture has this many.
constexpr int MaxScans = 1000;

// The work a file may ask for, in blocks decoded (a block of one component
// in one scan), grows with its size. A sequential Huffman scan spends at
// least two bits on a block and a progressive file one bit a block on each
// DC scan: flat pictures of 12 megapixels take 1.5 (sequential) to 21
// (progressive, libjpeg's scan script) blocks a byte, below WorkPerByte.
// Arithmetic coding spends almost nothing on a flat area, and at a marker
// it decodes zeros in place of data that ran out; the allowance takes a
// flat picture of some 40 megapixels. Beyond that the header's size is a
// claim the data cannot back, and the file is damaged.
constexpr qint64 WorkAllowance = 1024 * 1024;
constexpr qint64 WorkPerByte = 32;

// What libjpeg's callbacks reach. Allocated before setjmp and only reached
// through a pointer afterwards, so a longjmp leaves it intact.
struct Decoding
{
    jpeg_decompress_struct info;
    // Its message, its warnings and whether the data ended while rows were
    // being produced.
    jpeg::ErrorManager errors;
    jpeg_progress_mgr progress;
    const std::atomic_bool *cancel = nullptr;
    bool cancelled = false;
    bool overBudget = false;
    QImage image;
    int rowsDone = 0;
    // The work budget, and where the count of blocks decoded stands: the
    // scan and iMCU row last seen, and the blocks in each row of that scan.
    qint64 dataBytes = 0;
    qint64 workBudget = 0;
    qint64 work = 0;
    int workScan = 0;
    JDIMENSION workRow = 0;
    qint64 rowBlocks = 0;
};

Decoding *decodingOf(j_common_ptr info)
{
    return static_cast<Decoding *>(jpeg::errorsOf(info)->owner);
}

// The blocks one iMCU row of the current scan holds: an interleaved scan
// has a row of MCUs, a scan of one component as many block rows as that
// component's vertical sampling.
qint64 blocksPerRow(j_decompress_ptr info)
{
    if (info->comps_in_scan < 1)
        return 0;
    const qint64 perMcu = info->comps_in_scan > 1 ? info->blocks_in_MCU : info->cur_comp_info[0]->v_samp_factor;
    return qint64(info->MCUs_per_row) * perMcu;
}

// Adds the rows decoded since the last call to the work done. libjpeg calls
// the monitor before each iMCU row it reads from a multi-scan file and
// before each batch of output rows of a single-scan one, and a scan always
// runs through all its rows, so what lies between two calls is known.
void countWork(Decoding *d, j_decompress_ptr info)
{
    if (info->input_scan_number != d->workScan) {
        if (d->workScan != 0 && info->total_iMCU_rows > d->workRow)
            d->work += qint64(info->total_iMCU_rows - d->workRow) * d->rowBlocks;
        d->workScan = info->input_scan_number;
        d->workRow = 0;
        d->rowBlocks = blocksPerRow(info);
    }
    if (info->input_iMCU_row > d->workRow) {
        d->work += qint64(info->input_iMCU_row - d->workRow) * d->rowBlocks;
        d->workRow = info->input_iMCU_row;
    }
}

void progressMonitor(j_common_ptr common)
{
    Decoding *d = decodingOf(common);
    char message[JMSG_LENGTH_MAX];
    if (d->cancel && d->cancel->load(std::memory_order_relaxed)) {
        d->cancelled = true;
        std::longjmp(d->errors.jump, 1);
    }
    const auto info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > MaxScans) {
        std::snprintf(message, sizeof message, "more than %d scans", MaxScans);
        jpeg::giveUp(common, message);
    }
    countWork(d, info);
    if (d->work > d->workBudget) {
        std::snprintf(message, sizeof message, "damaged data: %lld bytes cannot hold a picture of %ux%u in %d scans",
                      static_cast<long long>(d->dataBytes), info->image_width, info->image_height,
                      info->input_scan_number);
        d->overBudget = true;
        jpeg::giveUp(common, message);
    }
}

// libjpeg's fallback for a source that ends before its image: keeps the
// rows not produced visibly grey.
void fillRest(QImage &image, int fromRow)
{
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = fromRow; y < image.height(); ++y)
            std::memset(image.scanLine(y), 0x80, size_t(image.bytesPerLine()));
        return;
    }
    for (int y = fromRow; y < image.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(pixels, pixels + image.width(), qRgb(0x80, 0x80, 0x80));
    }
}

void cmykRowToRgb(const JSAMPLE *in, uchar *out, int width, bool inverted)
{
    auto *pixels = reinterpret_cast<QRgb *>(out);
    for (int x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        // Adobe writes CMYK inverted; plain CMYK is turned around here.
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pixels[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Called after the caller's setjmp, which libjpeg's errors return to.
bool readDecodableHeader(Decoding *d)
{
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(d->errors.message, sizeof d->errors.message, "no picture in the data");
        return false;
    }
    // An 8-bit build reads a 12-bit header but cannot decode it.
    if (d->info.data_precision != 8) {
        std::snprintf(d->errors.message, sizeof d->errors.message, "%d-bit samples", d->info.data_precision);
        return false;
    }
    return true;
}

// Kept free of C++ objects with destructors other than those in `d`: a
// longjmp skips them.
bool readHeaderInto(Decoding *d, const QByteArray &data, JpegHeader *header)
{
    if (setjmp(d->errors.jump))
        return false;
    jpeg::start(d->info, d->errors, data, d);
    if (!readDecodableHeader(d))
        return false;
    header->fullSize = QSize(int(d->info.image_width), int(d->info.image_height));
    header->progressive = d->info.progressive_mode;
    switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE: header->colourSpace = QStringLiteral("grayscale"); break;
    case JCS_YCbCr: header->colourSpace = QStringLiteral("YCbCr"); break;
    case JCS_RGB: header->colourSpace = QStringLiteral("RGB"); break;
    case JCS_CMYK: header->colourSpace = QStringLiteral("CMYK"); break;
    case JCS_YCCK: header->colourSpace = QStringLiteral("YCCK"); break;
    default: header->colourSpace = QStringLiteral("unknown"); break;
    }
    const unsigned denominators[] = {8, 4, 2, 1};
    for (int i = 0; i < 4; ++i) {
        d->info.scale_num = 1;
        d->info.scale_denom = denominators[i];
        jpeg_calc_output_dimensions(&d->info);
        header->scaled[i] = QSize(int(d->info.output_width), int(d->info.output_height));
    }
    return true;
}

bool decodeInto(Decoding *d, const QByteArray &data, int denominator, JpegDecoder::Quality quality,
                qint64 memoryLimit)
{
    if (setjmp(d->errors.jump))
        return false;
    jpeg::start(d->info, d->errors, data, d);
    d->dataBytes = data.size();
    d->workBudget = WorkAllowance + WorkPerByte * d->dataBytes;
    d->progress.progress_monitor = progressMonitor;
    d->info.progress = &d->progress;
    if (memoryLimit > 0)
        d->info.mem->max_memory_to_use = long(std::min<qint64>(memoryLimit, LONG_MAX));
    if (!readDecodableHeader(d))
        return false;
    d->info.scale_num = 1;
    d->info.scale_denom = unsigned(denominator);
    if (quality == JpegDecoder::Quality::Fast) {
        d->info.dct_method = JDCT_IFAST;
        d->info.do_fancy_upsampling = FALSE;
    } else {
        d->info.dct_method = JDCT_ISLOW;
        d->info.do_fancy_upsampling = TRUE;
    }
    QImage::Format format = QImage::Format_RGB32;
    const J_COLOR_SPACE space = d->info.jpeg_color_space;
    if (space == JCS_GRAYSCALE) {
        d->info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (space == JCS_CMYK || space == JCS_YCCK) {
        d->info.out_color_space = JCS_CMYK;
    } else if (space == JCS_YCbCr || space == JCS_RGB) {
        d->info.out_color_space = JCS_EXT_BGRX;
    } else {
        std::snprintf(d->errors.message, sizeof d->errors.message, "%d colour components", d->info.num_components);
        return false;
    }
    jpeg_calc_output_dimensions(&d->info);
    d->image = QImage(int(d->info.output_width), int(d->info.output_height), format);
    if (d->image.isNull()) {
        std::snprintf(d->errors.message, sizeof d->errors.message, "no memory for %ux%u pixels", d->info.output_width,
                      d->info.output_height);
        return false;
    }

    jpeg_start_decompress(&d->info);
    // From here the data ending early leaves the rest flat grey, slowly for a
    // large picture, so it is filled in at once instead.
    d->errors.watchForEnd = true;
    const bool cmyk = d->info.out_color_space == JCS_CMYK;
    std::unique_ptr<JSAMPLE[]> cmykRows;
    const int batch = std::max(1, d->info.rec_outbuf_height);
    if (cmyk)
        cmykRows.reset(new JSAMPLE[size_t(d->info.output_width) * 4 * size_t(batch)]);
    const bool inverted = d->info.saw_Adobe_marker;
    JSAMPROW rows[16];
    while (d->info.output_scanline < d->info.output_height) {
        if (d->errors.endReached)
            break;
        if (d->cancel && d->cancel->load(std::memory_order_relaxed)) {
            d->cancelled = true;
            return false;
        }
        const int first = int(d->info.output_scanline);
        const int count = std::min({batch, 16, d->image.height() - first});
        for (int i = 0; i < count; ++i)
            rows[i] = cmyk ? cmykRows.get() + size_t(i) * d->info.output_width * 4 : d->image.scanLine(first + i);
        const int got = int(jpeg_read_scanlines(&d->info, rows, JDIMENSION(count)));
        if (cmyk)
            for (int i = 0; i < got; ++i)
                cmykRowToRgb(rows[i], d->image.scanLine(first + i), d->image.width(), inverted);
        d->rowsDone = first + got;
        if (got == 0)
            break;
    }
    if (d->rowsDone < d->image.height()) {
        // Cut short: libjpeg would complain about the unread rows.
        jpeg_abort_decompress(&d->info);
        return true;
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

} // namespace

std::optional<JpegHeader> JpegDecoder::readHeader(const QByteArray &data, QString *error)
{
    auto d = std::make_unique<Decoding>();
    JpegHeader header;
    const bool ok = readHeaderInto(d.get(), data, &header);
    jpeg_destroy_decompress(&d->info);
    if (!ok) {
        if (error)
            *error = QString::fromLocal8Bit(d->errors.message);
        return std::nullopt;
    }
    return header;
}

JpegDecoder::Result JpegDecoder::decode(const QByteArray &data, int denominator, Quality quality,
                                        qint64 memoryLimit, const std::atomic_bool *cancel)
{
    Result result;
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
        result.error = QStringLiteral("scale 1/%1 not offered").arg(denominator);
        return result;
    }
    auto d = std::make_unique<Decoding>();
    d->cancel = cancel;
    const bool ok = decodeInto(d.get(), data, denominator, quality, memoryLimit);
    jpeg_destroy_decompress(&d->info);
    if (d->cancelled) {
        result.cancelled = true;
        return result;
    }
    // A failure after some rows came out still shows those rows.
    // Data that cannot back the picture's size is refused whole: what it
    // decoded is a sliver of a picture that is mostly made up.
    if (d->overBudget) {
        result.damaged = true;
        result.error = QString::fromLocal8Bit(d->errors.message);
        return result;
    }
    if (!ok && d->rowsDone == 0) {
        result.error = QString::fromLocal8Bit(d->errors.message);
        return result;
    }
    result.damaged = !ok || d->errors.warned || d->rowsDone < d->image.height();
    if (result.damaged)
        result.error = QString::fromLocal8Bit(d->errors.message);
    fillRest(d->image, d->rowsDone);
    result.image = std::move(d->image);
    return result;
}

} // namespace velorix
