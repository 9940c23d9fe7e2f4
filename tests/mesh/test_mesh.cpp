// The 3D model file: what a well-formed file gives, the Windows line ends the
// course's files were written with, and every kind of broken file refused
// cleanly.
#include <Settings.h>
#include <uMesh.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velorix;

namespace {

using Vec3 = TGLMesh::Vec3;

// One object in the file's layout: the header lines the course's exporter
// writes, then the records.
QByteArray object(const QList<Vec3> &vertices, const QList<TGLMesh::Triangle> &corners,
                  const QByteArray &countLine = {})
{
    // The header as the exporter writes it; an empty countLine makes the counts match the lists,
    // while a given one such as "4 1" lets a case make the header disagree with the records that
    // follow.
    QByteArray text = "New object\nname: shape\nnumverts numfaces\n";
    text += countLine.isEmpty()
        ? QByteArray::number(vertices.size()) + ' ' + QByteArray::number(corners.size()) + '\n'
        : countLine + '\n';
    text += "Vertex list:\n";
    for (const Vec3 &v : vertices)
        text += QByteArray::number(v[0]) + ' ' + QByteArray::number(v[1]) + ' ' + QByteArray::number(v[2]) + '\n';
    // Corners are written exactly as given, so callers pass them 1-based: {1, 2, 3} in the file
    // loads as {0, 1, 2}.
    text += "\nFace list:\n";
    for (const auto &f : corners)
        text += QByteArray::number(f[0]) + ' ' + QByteArray::number(f[1]) + ' ' + QByteArray::number(f[2]) + '\n';
    // Every normal is written as 0 0 1, one per triangle and then one per vertex, so the record
    // counts always agree with the header.
    text += "\nFace normals:\n";
    for (qsizetype i = 0; i < corners.size(); ++i)
        text += "0 0 1\n";
    text += "\nVertex normals:\n";
    for (qsizetype i = 0; i < vertices.size(); ++i)
        text += "0 0 1\n";
    return text;
}

// One triangle whose largest coordinate is 1, so its expected Scale is 1.
const QByteArray Triangle = object({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});

// Works on its own copy and turns every LF into CR LF, blank separator lines included; callers
// pass LF-only text, since an existing CR LF would become CR CR LF.
QByteArray withCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The text is taken by value because QBuffer needs a non-const array to wrap. The buffer only
// lives for this call, and LoadFromDevice runs with its default byte limit.
bool load(TGLMultyMesh &model, QByteArray text)
{
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    return model.LoadFromDevice(buffer);
}

} // namespace

TEST(MeshFile, ThreeVertexModelWithEitherLineEnd)
{
    for (const QByteArray &text : {Triangle, withCrLf(Triangle)}) {
        SCOPED_TRACE(text.contains('\r') ? "CR LF" : "LF");
        TGLMultyMesh model;
        ASSERT_TRUE(load(model, text)) << model.errorString().toStdString();
        ASSERT_EQ(model.Meshes.size(), 1u);
        const TGLMesh &mesh = *model.Meshes[0];
        EXPECT_EQ(mesh.VertexCount, 3);
        EXPECT_EQ(mesh.FaceCount, 1);
        EXPECT_EQ(mesh.Vertices, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        // The file's "1 2 3" comes back as {0, 1, 2}: corners are 1-based on disk and 0-based in
        // Faces.
        EXPECT_EQ(mesh.Faces, (std::vector<TGLMesh::Triangle>{{0, 1, 2}}));
        EXPECT_EQ(mesh.FaceNormals, (std::vector<Vec3>{{0, 0, 1}}));
        EXPECT_EQ(mesh.VertexNormals, (std::vector<Vec3>(3, Vec3{0, 0, 1})));
        // Largest coordinate 1 gives 1 / 1 = 1.
        EXPECT_EQ(mesh.Scale, 1.0f);
        // With a single object, current() is that object.
        EXPECT_EQ(model.current(), &mesh);
    }
}

TEST(MeshFile, RecordsAreFreeFormatNumbersWithTheRestOfTheLineSkipped)
{
    struct Case {
        const char *name;
        QByteArray vertexLines; // the three vertex records as written
        std::vector<Vec3> expected;
    } cases[] = {
        {"trailing text", "0.5 -2 4 # tip\n1 0 0\n0 1 0\n", {{0.5f, -2, 4}, {1, 0, 0}, {0, 1, 0}}},
        {"tabs, blanks, sign and exponent", "\t+1.5E+00   -2\t3.2E-01\n 1 0 0 x\n0 1 0\n",
         {{1.5f, -2, 0.32f}, {1, 0, 0}, {0, 1, 0}}},
        // A short record takes its missing numbers from the next line, whose
        // rest is then skipped.
        {"short record", "1 2\n3 99 99\n1 0 0\n0 1 0\n", {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}}},
        {"blank lines before a record", "\n\n1 0 0\n\n0 1 0\n0 0 1\n", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // Read as a double, then rounded once to float.
        {"double precision", "0.1000000000000000055511151231257827 0 0\n1 0 0\n0 1 0\n",
         {{0.1f, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count line follows "New object" with no "name:" line in between, so the loader must
        // not depend on that line.
        const QByteArray text = "New object\nnumverts numfaces\n3 1\nVertex list:\n" + c.vertexLines +
            "\nFace list:\n1 2 3\n\nFace normals:\n0 0 1\n\nVertex normals:\n0 0 1\n0 0 1\n0 0 1\n";
        TGLMultyMesh model;
        ASSERT_TRUE(load(model, text)) << model.errorString().toStdString();
        EXPECT_EQ(model.Meshes.at(0)->Vertices, c.expected);
    }
}

TEST(MeshFile, ScaleComesFromTheLargestSignedCoordinate)
{
    // Scale is 1 divided by the largest signed coordinate, not the largest magnitude. In the first
    // case that is 5, not 10, giving 0.2. In the second it is 4, giving 0.25. In the third it is
    // 0.5, giving 2.
    struct Case {
        QList<Vec3> vertices;
        float scale;
    } cases[] = {
        {{{-10, 0, 0}, {0, 5, 0}, {0, 0, -3}}, 0.2f},
        {{{0, 0, 2}, {0, 0, 4}, {0.5f, 0, 0}}, 0.25f},
        {{{-10, -1, -1}, {-1, -1, 0.5f}, {-1, -1, -1}}, 2.0f},
    };
    for (const Case &c : cases) {
        TGLMultyMesh model;
        ASSERT_TRUE(load(model, object(c.vertices, {{1, 2, 3}})));
        EXPECT_EQ(model.Meshes[0]->Scale, c.scale);
    }
}

TEST(MeshFile, OnlyExactHeaderLinesOpenAnObjectOrItsCounts)
{
    const QByteArray second = object({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {{1, 2, 3}, {1, 3, 4}});
    // Lowercase, trailing-blank, leading-blank and "New Object" lines are all passed over. Only
    // the exact line "New object", which opens Triangle and then the second object, starts a mesh.
    const QByteArray text = "exported model\nnew object\nNew object \n New object\n" + Triangle +
        "end of the first\nNew Object\n" +
        // The count header with a trailing blank is passed over; the search
        // goes on to the exact one.
        QByteArray(second).replace("numverts numfaces\n", "numverts numfaces \n7 7\nnumverts numfaces\n");
    for (const QByteArray &t : {text, withCrLf(text)}) {
        TGLMultyMesh model;
        ASSERT_TRUE(load(model, t)) << model.errorString().toStdString();
        ASSERT_EQ(model.Meshes.size(), 2u);
        EXPECT_EQ(model.Meshes[0]->VertexCount, 3);
        EXPECT_EQ(model.Meshes[1]->VertexCount, 4);
        EXPECT_EQ(model.Meshes[1]->FaceCount, 2);
        // Corners {1, 3, 4} from the file become {0, 2, 3}.
        EXPECT_EQ(model.Meshes[1]->Faces[1], (TGLMesh::Triangle{0, 2, 3}));
        // The second object's largest coordinate is 2, so its Scale is 1 / 2 = 0.5.
        EXPECT_EQ(model.Meshes[1]->Scale, 0.5f);
        // The first object is the one drawn.
        EXPECT_EQ(model.current(), model.Meshes[0].get());
    }
}

TEST(MeshFile, ObjectsAtTheLimitLoad)
{
    QList<Vec3> vertices;
    QList<TGLMesh::Triangle> faces;
    // The test expects 65536 vertices, so MaxEntries is 65536. Each vertex is distinct, with x =
    // (i mod 256) / 256 and y = (i div 256) / 256, both below 1. With z = 1 as the largest
    // coordinate, Scale stays 1. Corners wrap modulo the limit, so the last triangle, i = 65535,
    // is written {65536, 1, 2} and loads as {65535, 0, 1}.
    for (int i = 0; i < TGLMesh::MaxEntries; ++i) {
        vertices.append({float(i % 256) / 256.0f, float(i / 256) / 256.0f, 1});
        faces.append({1 + i, 1 + (i + 1) % TGLMesh::MaxEntries, 1 + (i + 2) % TGLMesh::MaxEntries});
    }
    TGLMultyMesh model;
    ASSERT_TRUE(load(model, object(vertices, faces))) << model.errorString().toStdString();
    EXPECT_EQ(model.Meshes[0]->VertexCount, 65536);
    EXPECT_EQ(model.Meshes[0]->Faces.back(), (TGLMesh::Triangle{65535, 0, 1}));
}

TEST(MeshFile, BrokenFilesAreLoadFailures)
{
    // 65537 is one past the 65536 entries that ObjectsAtTheLimitLoad shows still load.
    const QByteArray tooMany = object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, "65537 1");
    struct Case {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"empty file", ""},
        {"no object", "numverts numfaces\n3 1\n0 0 0\n"},
        {"header only", "New object\n"},
        {"no count line", "New object\nVertex list:\n1 1 1\n"},
        {"counts larger than the data", object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, "4 1")},
        {"vertex count above the limit", tooMany},
        {"triangle count above the limit", object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, "3 65537")},
        {"negative vertex count", object({{0, 0, 1}}, {}, "-1 0")},
        {"negative triangle count", object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {}, "3 -1")},
        {"count beyond 32 bits", object({{0, 0, 1}}, {}, "4294967297 0")},
        {"corner 0", object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})},
        {"corner beyond the count", object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 4}})},
        {"negative corner", object({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, -2, 3}})},
        {"no vertices", object({}, {})},
        {"largest coordinate 0", object({{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {{1, 2, 3}})},
        {"largest coordinate negative", object({{-1, -1, -1}, {-2, -1, -1}, {-1, -2, -1}}, {{1, 2, 3}})},
        {"largest coordinate overflows a float", QByteArray(Triangle).replace("1 0 0\n", "1e39 0 0\n")},
        {"NaN", QByteArray(Triangle).replace("1 0 0\n", "nan 0 0\n")},
        {"inf", QByteArray(Triangle).replace("1 0 0\n", "1 inf 0\n")},
        {"garbage number", QByteArray(Triangle).replace("1 0 0\n", "1 0x1 0\n")},
        {"number with a tail", QByteArray(Triangle).replace("1 0 0\n", "1 0 0,5\n")},
        {"comma decimal", QByteArray(Triangle).replace("1 0 0\n", "1,5 0 0\n")},
        {"sign alone", QByteArray(Triangle).replace("1 0 0\n", "- 0 0\n")},
        {"two signs", QByteArray(Triangle).replace("1 0 0\n", "+-1 0 0\n")},
        {"real as a corner", QByteArray(Triangle).replace("1 2 3\n", "1 2.0 3\n")},
        {"a New object among the numbers", QByteArray(Triangle).replace("1 2 3\n", "New object\n1 2 3\n")},
        {"ends inside the normals", Triangle.left(Triangle.size() - 6)},
        {"very long token", QByteArray(Triangle).replace("1 0 0\n", QByteArray(100000, '1') + " 0 0\n")},
        // A second object that breaks takes the whole file with it.
        {"good object, then a broken one", Triangle + object({{0, 0, 1}}, {{1, 1, 2}})},
    };
    // Every refusal must leave the model empty: no meshes, no current mesh, and a non-empty error
    // message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGLMultyMesh model;
        EXPECT_FALSE(load(model, c.text));
        EXPECT_TRUE(model.Meshes.empty());
        EXPECT_EQ(model.current(), nullptr);
        EXPECT_FALSE(model.errorString().isEmpty());
    }
}

// 1e39 fits a double but not a float, whose largest finite value is about 3.4e38. 1e400 and 1e999
// fit neither. Each must be refused with an "out of range" message.
TEST(MeshFile, NumbersThatGiveAnInfinityAreNoNumbers)
{
    // Written out of a double's range or only of a float's, in any record:
    // the format has no infinities.
    struct Case {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"-1e999 as a coordinate", QByteArray(Triangle).replace("0 1 0\n", "-1e999 1 0\n")},
        {"1e400 as a coordinate", QByteArray(Triangle).replace("0 1 0\n", "0 1 1e400\n")},
        {"1e39 in a triangle normal", QByteArray(Triangle).replace("Face normals:\n0 0 1\n", "Face normals:\n1e39 0 1\n")},
        {"-1e999 in a vertex normal", QByteArray(Triangle).replace("Vertex normals:\n0 0 1\n", "Vertex normals:\n0 -1e999 1\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGLMultyMesh model;
        EXPECT_FALSE(load(model, c.text));
        EXPECT_TRUE(model.errorString().contains(QLatin1String("out of range"))) << model.errorString().toStdString();
    }
    // Too small for a float is zero, a number still.
    TGLMultyMesh model;
    // -1e-400 and 1e-999 underflow to 0, so the third vertex becomes {0, 1, 0}. The largest
    // coordinate is still 1, so the file loads.
    ASSERT_TRUE(load(model, QByteArray(Triangle).replace("0 1 0\n", "-1e-400 1 1e-999\n")))
        << model.errorString().toStdString();
    EXPECT_EQ(model.Meshes[0]->Vertices[2][0], 0.0f);
    EXPECT_EQ(model.Meshes[0]->Vertices[2][2], 0.0f);
}

// A model is bounded like movies and pictures: its file by size, read or
// not, and its objects by the memory they take, which many small objects
// make larger than the file.
TEST(MeshFile, TheByteLimitBoundsTheFileAndTheModel)
{
    // Each copy of Triangle opens with its own "New object" line, so 1000 copies give 1000 meshes
    // under the default limit.
    QByteArray manyObjects;
    for (int i = 0; i < 1000; ++i)
        manyObjects += Triangle;

    // The same model is reused below; the cases check that a failed load also clears the 1000
    // meshes loaded here.
    TGLMultyMesh model;
    ASSERT_TRUE(load(model, manyObjects));
    EXPECT_EQ(model.Meshes.size(), 1000u);

    struct Case {
        const char *name;
        QByteArray text;
        qint64 limit;
        const char *says;
    } cases[] = {
        {"more bytes than the limit", Triangle + QByteArray(200000, ' ') + '\n', 100000, "larger than 100000 bytes"},
        // Each object takes more memory than its text.
        {"many small objects", manyObjects, manyObjects.size(), "in memory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = c.text;
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_FALSE(model.LoadFromDevice(buffer, c.limit));
        EXPECT_TRUE(model.Meshes.empty());
        EXPECT_TRUE(model.errorString().contains(QLatin1String(c.says))) << model.errorString().toStdString();
        // Both refusals must name the MaxModelBytes setting that raises the limit.
        EXPECT_TRUE(model.errorString().contains(QLatin1String("MaxModelBytes")));
    }

    // A file beyond the limit is refused unread, however large it is.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile sparse(dir.filePath(QStringLiteral("huge.gms")));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // resize extends the file to 10 × 2^30 bytes without writing any of them. The test expects a
    // refusal from the size alone, with a message naming 67108864 bytes (64 × 2^20).
    ASSERT_TRUE(sparse.resize(qint64(10) << 30));
    sparse.close();
    EXPECT_FALSE(model.LoadFromFile(sparse.fileName()));
    EXPECT_TRUE(model.errorString().contains(QLatin1String("larger than 67108864 bytes")))
        << model.errorString().toStdString();
}

// The limit is read from GeneralSettings/MaxModelBytes. Surrounding blanks are accepted (" 2000 "
// gives 2000). An unset, zero, negative or non-numeric value falls back to DefaultByteLimit.
TEST(MeshFile, TheByteLimitIsASetting)
{
    const struct {
        const char *value;
        qint64 limit;
    } cases[] = {
        {nullptr, TGLMultyMesh::DefaultByteLimit},
        {"1048576", 1048576},
        {" 2000 ", 2000},
        {"0", TGLMultyMesh::DefaultByteLimit},
        {"-5", TGLMultyMesh::DefaultByteLimit},
        {"lots", TGLMultyMesh::DefaultByteLimit},
    };
    for (const auto &c : cases) {
        // A fresh MemorySettings for each case, so no value carries over from the previous one.
        MemorySettings settings;
        if (c.value)
            settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("MaxModelBytes"),
                              QString::fromLatin1(c.value));
        EXPECT_EQ(TGLMultyMesh::ByteLimit(settings), c.limit) << (c.value ? c.value : "(not set)");
    }
}

// A pipe, a device or a socket named like a model, or a link to one, is
// refused by name without being waited on.
TEST(MeshFile, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("m.gms"));
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never reaches end of
    // file. A reader that checked neither would wait forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(pipe, dir.filePath(QStringLiteral("pipe-link.gms"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("z.gms"))));
    const QString socketPath = dir.filePath(QStringLiteral("s.gms"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // The address is zero-initialised, and the assertion below leaves at least one byte spare in
    // sun_path, so the copied name stays NUL-terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    // bind creates the socket's entry in the directory, giving s.gms something to stat.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    const struct {
        const char *name;
        const char *says;
    } cases[] = {
        {"m.gms", "named pipe"},
        {"pipe-link.gms", "named pipe"},
        {"z.gms", "device"},
        {"s.gms", "socket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        TGLMultyMesh model;
        // A reader that waited on the entry would hang here for good: told
        // as a failure, and the test run ends.
        auto loaded = std::async(std::launch::async, [&] { return model.LoadFromFile(path); });
        if (loaded.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "%s was waited on\n", c.name);
            std::_Exit(1);
        }
        // Links are reported by what they lead to: pipe-link.gms must say "named pipe", and z.gms,
        // a link to /dev/zero, must say "device".
        EXPECT_FALSE(loaded.get());
        EXPECT_TRUE(model.errorString().contains(path)) << model.errorString().toStdString();
        EXPECT_TRUE(model.errorString().contains(QLatin1String(c.says))) << model.errorString().toStdString();
    }
    ::close(server);
}

TEST(MeshFile, FilesFromDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TGLMultyMesh model;
    // A missing path and a directory path are both load failures.
    EXPECT_FALSE(model.LoadFromFile(dir.filePath(QStringLiteral("missing.gms"))));
    EXPECT_FALSE(model.errorString().isEmpty());
    EXPECT_FALSE(model.LoadFromFile(dir.path()));

    // A non-ASCII name checks that the path reaches the file system intact.
    QFile file(dir.filePath(QStringLiteral("модель.gms")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Larger than the reader's buffer, so records cross its refills.
    QByteArray text = "header\n" + QByteArray(200000, ' ') + "\n" + withCrLf(Triangle);
    file.write(text);
    file.close();
    // The "header" line and the line of blanks come before "New object" and are skipped, leaving
    // exactly one mesh.
    ASSERT_TRUE(model.LoadFromFile(file.fileName())) << model.errorString().toStdString();
    EXPECT_EQ(model.Meshes.size(), 1u);
}
