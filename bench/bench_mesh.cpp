// The 3D window's costs against what the machine does at the least:
// - loading a 65,536-vertex model against reading the same file and
//   converting every number in it with std::from_chars (goal ≤ 1.5×);
// - one frame of a 65,536-triangle model against a bare draw of the same
//   triangles from one buffer in the same context (goal ≤ 1.2×), with the
//   frame time itself. The frames need a display: run under
//   scripts/with-xvfb.sh; without one only the loading pair runs.
#include "RatioReporter.h"

#include <MeshShapes.h>
#include <uMesh.h>
#include <uMeshView.h>

#include <QApplication>
#include <QFile>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QTemporaryDir>

#include <charconv>
#include <cstring>
#include <memory>

namespace {

using velorix::demo::MeshShape;

// 256 × 256 vertices on a gently waving sheet, cut to 65,536 triangles.
MeshShape limitModel()
{
    // The grid spans -1 to 1 in both x and z, with y = 0.1·sin(6x)·cos(5z). Every normal is (0,
    // -1, 0).
    MeshShape s;
    const int n = 256;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = -1 + 2.0 * j / (n - 1);
            const double z = -1 + 2.0 * i / (n - 1);
            s.vertices.push_back({x, 0.1 * std::sin(6 * x) * std::cos(5 * z), z});
            s.normals.push_back({0, -1, 0});
        }
    // 255 × 255 cells at two triangles each would give 130,050. The cap, checked in both loops and
    // before the second triangle, stops after 32,768 cells: 128 full rows and 128 cells into the
    // next.
    for (int i = 0; i + 1 < n && s.faces.size() < 65536; ++i)
        for (int j = 0; j + 1 < n && s.faces.size() < 65536; ++j) {
            const int a = i * n + j;
            // a is a cell's top-left vertex, a + n the one below it. At i = j = 0 the triangles
            // are (0, 1, 257) and (0, 257, 256).
            s.faces.push_back({a, a + 1, a + n + 1});
            if (s.faces.size() < 65536)
                s.faces.push_back({a, a + n + 1, a + n});
        }
    return s;
}

struct ModelFile
{
    ModelFile()
    {
        path = dir.filePath(QStringLiteral("limit.gms"));
        QFile file(path);
        // If the file cannot be created, nothing is written. The loaders then fail: BM_LoadModel
        // with an error, Scene by leaving ready false.
        if (file.open(QIODevice::WriteOnly))
            file.write(velorix::demo::meshFileText({limitModel()}));
    }
    QTemporaryDir dir;
    QString path;
};

ModelFile &modelFile()
{
    // A function-local static writes the file once, on first use, and keeps its directory until
    // the program exits.
    static ModelFile file;
    return file;
}

void BM_LoadModel(benchmark::State &state)
{
    const QString path = modelFile().path;
    for (auto _ : state) {
        velorix::TGLMultyMesh model;
        // Checking VertexCount catches a load that reported success but came back with a different
        // model.
        if (!model.LoadFromFile(path) || model.Meshes.at(0)->VertexCount != 65536) {
            state.SkipWithError("the model did not load");
            return;
        }
        benchmark::DoNotOptimize(model.Meshes.front().get());
    }
}

// The least a reader can do: the whole file read, every blank-separated
// token that is a number converted.
void BM_ReadAndFromChars(benchmark::State &state)
{
    const QString path = modelFile().path;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the model file cannot be read");
            return;
        }
        const QByteArray text = file.readAll();
        const char *p = text.constData();
        const char *end = p + text.size();
        double sum = 0;
        int numbers = 0;
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            const char *start = p;
            while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            double value = 0;
            // A leading '+' is skipped because std::from_chars rejects a plus sign.
            const char *first = start != p && *start == '+' ? start + 1 : start;
            // A token counts only if the whole of it parses as a number, so a word token adds
            // nothing.
            if (std::from_chars(first, p, value).ptr == p) {
                sum += value;
                ++numbers;
            }
        }
        // The sum and the count keep every conversion in use, so the parsing cannot be dropped.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(numbers);
    }
}

// A renderer showing the limit model, and the same triangles laid out one
// after another in one buffer for the bare draw.
struct Scene
{
    Scene()
    {
        // Any failure returns early with ready still false, and main then skips the frame pair.
        auto model = std::make_unique<velorix::TGLMultyMesh>();
        if (!model->LoadFromFile(modelFile().path))
            return;
        // The mesh is copied before the model is moved into the view, so the bare draw gets the
        // same triangles.
        const velorix::TGLMesh mesh = *model->Meshes.front();
        window.resize(870, 595);
        view = new velorix::TMeshView(&window, std::move(model), 1.69f, 1 / 1.69f);
        view->setGeometry(window.rect());
        view->Resize(window.width(), window.height());
        window.show();
        // Up to 50 event passes of at most 20 ms each, about a second, wait for the view's GL
        // context to become valid.
        for (int i = 0; i < 50 && !view->isValid(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!view->isValid())
            return;
        view->makeCurrent();
        gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(view->context());
        std::vector<float> corners;
        // Each face corner adds 6 floats, position then normal, in face order with no index
        // buffer; 65,536 triangles give 196,608 corners.
        for (const auto &face : mesh.Faces)
            for (const int c : face) {
                const auto &p = mesh.Vertices[std::size_t(c)];
                const auto &n = mesh.VertexNormals[std::size_t(c)];
                corners.insert(corners.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
            }
        count = int(corners.size() / 6);
        buffer.create();
        buffer.bind();
        buffer.allocate(corners.data(), int(corners.size() * sizeof(float)));
        buffer.release();
        view->doneCurrent();
        // ready also needs the 2.1 functions, which bareDraw calls through gl.
        ready = gl != nullptr;
    }

    void bareDraw()
    {
        view->makeCurrent();
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        buffer.bind();
        gl->glEnableClientState(GL_VERTEX_ARRAY);
        gl->glEnableClientState(GL_NORMAL_ARRAY);
        // Each corner is 24 bytes: the position at offset 0 and the normal at offset 12.
        gl->glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
        gl->glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void *>(3 * sizeof(float)));
        gl->glDrawArrays(GL_TRIANGLES, 0, count);
        gl->glDisableClientState(GL_NORMAL_ARRAY);
        gl->glDisableClientState(GL_VERTEX_ARRAY);
        buffer.release();
        // glFinish waits until the GPU has drawn, so the timing covers the drawing and not just
        // the submission.
        gl->glFinish();
        view->doneCurrent();
    }

    QWidget window;
    velorix::TMeshView *view = nullptr;
    QOpenGLFunctions_2_1 *gl = nullptr;
    QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
    int count = 0;
    bool ready = false;
};

// main sets this only when the scene is ready, and BM_Frame and BM_BareDraw are registered only
// then.
Scene *scene = nullptr;

void BM_Frame(benchmark::State &state)
{
    for (auto _ : state)
        scene->view->renderFrame();
}

void BM_BareDraw(benchmark::State &state)
{
    for (auto _ : state)
        scene->bareDraw();
}

} // namespace

// The loading pair is registered statically, so it runs with or without a display.
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndFromChars)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::unique_ptr<QApplication> app;
    std::unique_ptr<Scene> frames;
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        // The default surface format is set before the QApplication is made.
        velorix::TMeshView::setDefaultSurfaceFormat();
        app = std::make_unique<QApplication>(argc, argv);
        frames = std::make_unique<Scene>();
        if (frames->ready) {
            scene = frames.get();
            benchmark::RegisterBenchmark("BM_Frame", BM_Frame)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_BareDraw", BM_BareDraw)->Unit(benchmark::kMillisecond);
        } else {
            std::fprintf(stderr, "bench_mesh: no OpenGL context; frames not measured\n");
        }
    } else {
        std::fprintf(stderr, "bench_mesh: no display; frames not measured (run under scripts/with-xvfb.sh)\n");
    }
    return velorix::bench::runWithRatios(argc, argv,
                                         {{"BM_LoadModel", "BM_ReadAndFromChars", 1.5, true},
                                          {"BM_Frame", "BM_BareDraw", 1.2, true}});
}
