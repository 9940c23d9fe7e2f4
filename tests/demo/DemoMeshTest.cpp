// The demo 3D models the build writes: Windows line ends as the course's
// models have them, the objects each model is meant to show, and the large
// one close to the limit an object may hold.
#include <uMesh.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kModels = QStringLiteral(VELORIX_DEMO_DATA "/interact/");

} // namespace

TEST(DemoModels, LoadWithWindowsLineEndsAndTheirObjects)
{
    const struct {
        const char *file;
        std::size_t objects;
        int minFaces, maxFaces;
    } models[] = {
        {"molecule.gms", 1, 1000, 20000},
        {"pendulum.gms", 2, 1000, 20000},
        {"planet.gms", 1, 60000, 65536},
    };
    for (const auto &m : models) {
        SCOPED_TRACE(m.file);
        QFile file(kModels + QLatin1String(m.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_EQ(text.count("\r\n"), text.count('\n'));
        EXPECT_TRUE(text.contains("\r\nNew object\r\n"));

        velorix::TGLMultyMesh model;
        ASSERT_TRUE(model.LoadFromFile(file.fileName())) << model.errorString().toStdString();
        EXPECT_EQ(model.Meshes.size(), m.objects);
        const velorix::TGLMesh &shown = *model.current();
        EXPECT_GE(shown.FaceCount, m.minFaces);
        EXPECT_LE(shown.FaceCount, m.maxFaces);
        EXPECT_LE(shown.VertexCount, 65536);
        // Smooth: most triangles have different normals at their corners.
        int curved = 0;
        for (const auto &face : shown.Faces) {
            const auto &n = shown.VertexNormals;
            curved += n[std::size_t(face[0])] != n[std::size_t(face[1])] || n[std::size_t(face[1])] != n[std::size_t(face[2])];
        }
        EXPECT_GT(curved, shown.FaceCount * 3 / 4);
    }
}
