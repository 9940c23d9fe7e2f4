// libFuzzer target for the picture viewer's engine: the input is a picture
// file, loaded and laid out on a 1280 × 1024 screen, zoomed through every
// level, dragged, maximised and restored, painted, and decoded for printing.
// Besides "no crash, no sanitizer report, no hang", Dest must be the size of
// the current level's picture above the fit level, and a decoded picture
// must have the size the header gave.

#include <uJpegViewer.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

class ScreenWindow : public velorix::JpegViewerWindow
{
public:
    QSize client{870, 590};
    bool maximized = false;
    QSize clientSize() const override { return client; }
    int frameHeight() const override { return 50; }
    void setClientSize(const QSize &size) override { client = size; }
    void removeMaximizeButton() override {}
    bool isMaximized() const override { return maximized; }
    QRect workArea() const override { return QRect(0, 0, 1280, 994); }
    void repaint() override {}
};

[[noreturn]] void reject(const char *what)
{
    std::fprintf(stderr, "jpeg viewer: %s\n", what);
    std::abort();
}

void check(const velorix::TJpegViewer &viewer)
{
    if (viewer.Level() > viewer.FitLevel() && viewer.Dest().size() != viewer.sizeAt(viewer.Level()))
        reject("Dest is not the level's picture size");
    if (!viewer.isLoading() && viewer.picture().size() != viewer.sizeAt(viewer.Level()))
        reject("the decoded picture is not the size the header gave");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer stream;
    stream.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    stream.open(QIODevice::ReadOnly);
    ScreenWindow window;
    velorix::TJpegViewer::Options options;
    // Small enough that a huge announced size is refused quickly.
    options.memoryLimit = 16 << 20;
    options.threaded = false;
    try {
        velorix::TJpegViewer viewer(stream, window, options);
        QImage canvas(64, 64, QImage::Format_RGB32);
        const auto paint = [&] {
            QPainter painter(&canvas);
            viewer.Draw(painter);
        };
        paint();
        while (viewer.ZoomIn()) {
            check(viewer);
            viewer.MouseDown(10, 10);
            viewer.MouseMove(-500, 700);
            viewer.MouseMove(900, -300);
            viewer.MouseUp(5, 5);
            check(viewer);
            paint();
        }
        window.maximized = true;
        window.client = QSize(1280, 944);
        viewer.Resized();
        window.maximized = false;
        window.client = QSize(300, 200);
        viewer.Resized();
        check(viewer);
        while (viewer.ZoomOut())
            check(viewer);
        paint();
        viewer.decodeForPrinting();
    } catch (const velorix::JpegLoadError &) {
    }
    return 0;
}
