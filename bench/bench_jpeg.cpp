// The picture viewer's engine on a 24-megapixel map (6000 × 4000, the demo
// course's), in the same run as plain libjpeg-turbo decodes of that file:
// - opening at the fit level (1/8 on a 1280 × 1024 screen) against a plain
//   1/8 decode: goal <= 1.2;
// - zooming to full size against a plain full-size decode: goal <= 1.2;
// - one drag step at full size (mouse move and repaint of a 750 × 500
//   client area): goal <= 8 ms median, and no decode.

#include "RatioReporter.h"

#include <DemoPictures.h>
#include <uJpegViewer.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// The picture is loaded on the first call and the same bytes are returned afterwards.
// BM_OpenAtFitLevel calls this before its loop so the load is not timed.
const QByteArray &mapPicture()
{
    static const QByteArray picture = velorix::demo::demoPicture(QStringLiteral("map"));
    return picture;
}

// A window with fixed geometry and no screen output: a 1280 × 994 work area, a 50-pixel frame, and
// a client starting at 870 × 590 that setClientSize overwrites. repaint does nothing.
class ScreenWindow : public velorix::JpegViewerWindow
{
public:
    QSize client{870, 590};
    QSize clientSize() const override { return client; }
    int frameHeight() const override { return 50; }
    void setClientSize(const QSize &size) override { client = size; }
    void removeMaximizeButton() override {}
    bool isMaximized() const override { return false; }
    QRect workArea() const override { return QRect(0, 0, 1280, 994); }
    void repaint() override {}
};

std::unique_ptr<velorix::TJpegViewer> openMap(ScreenWindow &window)
{
    QBuffer stream;
    stream.setData(mapPicture());
    stream.open(QIODevice::ReadOnly);
    velorix::TJpegViewer::Options options;
    // Every viewer in this bench is built with threaded off.
    options.threaded = false;
    return std::make_unique<velorix::TJpegViewer>(stream, window, options);
}

// libjpeg-turbo as an image program calls it: default settings, RGB rows.
void plainDecode(const QByteArray &data, unsigned denominator, std::vector<unsigned char> &pixels)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()), (unsigned long)data.size());
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = denominator;
    // BGRX gives 4 bytes a pixel, hence stride = width × 4. A 1/8 decode of 6000 × 4000 gives 750
    // × 500 rows of 3000 bytes.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    pixels.resize(stride * info.output_height);
    // One scanline is read at a time straight into its row. The vector passed in is reused across
    // iterations, so after the first pass it is only resized.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void BM_OpenAtFitLevel(benchmark::State &state)
{
    mapPicture();
    // Each iteration builds a new window and viewer, so everything opening the file involves is
    // timed.
    for (auto _ : state) {
        ScreenWindow window;
        const auto viewer = openMap(window);
        benchmark::DoNotOptimize(viewer->picture().constBits());
    }
}

void BM_LibjpegEighth(benchmark::State &state)
{
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        plainDecode(mapPicture(), 8, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_ZoomToFullSize(benchmark::State &state)
{
    ScreenWindow window;
    const auto viewer = openMap(window);
    for (auto _ : state) {
        // Stepping back to level 3 is untimed, so each timed step is the single ZoomIn up from
        // level 3.
        state.PauseTiming();
        while (viewer->Level() > 3)
            viewer->ZoomOut();
        while (viewer->Level() < 3)
            viewer->ZoomIn();
        state.ResumeTiming();
        viewer->ZoomIn();
        benchmark::DoNotOptimize(viewer->picture().constBits());
    }
}

void BM_LibjpegFull(benchmark::State &state)
{
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        plainDecode(mapPicture(), 1, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_DragStep(benchmark::State &state)
{
    ScreenWindow window;
    const auto viewer = openMap(window);
    // ZoomIn is repeated until it returns false, leaving the viewer at its deepest level before
    // the drag.
    while (viewer->ZoomIn()) {
    }
    QImage canvas(window.client, QImage::Format_RGB32);
    // The count before the drag is subtracted at the end, so the "decodes" counter shows only
    // decodes caused by dragging.
    const int decodes = viewer->decodeCount();
    viewer->MouseDown(400, 300);
    int x = 400;
    // x moves 7 pixels a step and turns back past -2000 or 2800, so the drag sweeps back and forth
    // for any number of iterations.
    int step = -7;
    for (auto _ : state) {
        x += step;
        if (x < -2000 || x > 2800)
            step = -step;
        viewer->MouseMove(x, 300);
        // The canvas has the client size set by the viewer and is cleared each step, so every Draw
        // paints the whole area afresh.
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        viewer->Draw(painter);
    }
    viewer->MouseUp(x, 300);
    state.counters["decodes"] = double(viewer->decodeCount() - decodes);
}

BENCHMARK(BM_OpenAtFitLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegEighth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomToFullSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless the caller chose one, so this bench needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Each pair names the measured benchmark, then the benchmark it is divided by, then the goal
    // for that ratio.
    return velorix::bench::runWithRatios(argc, argv,
                                         {
                                             {"BM_OpenAtFitLevel", "BM_LibjpegEighth", 1.2, true},
                                             {"BM_ZoomToFullSize", "BM_LibjpegFull", 1.2, true},
                                         });
}
