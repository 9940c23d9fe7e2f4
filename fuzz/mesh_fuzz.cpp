// The 3D model reader on arbitrary bytes: it must refuse or load, never
// crash, hang or read out of range; what it loads keeps the model's rules.
//   build-fuzz/fuzz/mesh_fuzz -dict=fuzz/mesh.dict -max_len=4096 corpus
#include <uMesh.h>

#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    velorix::TGLMultyMesh model;
    // Small enough that the bound on the model's memory is met by the inputs.
    constexpr qint64 byteLimit = 64 * 1024;
    const bool loaded = model.LoadFromDevice(buffer, byteLimit);
    if (loaded == model.Meshes.empty())
        std::abort();
    qint64 arrays = 0;
    for (const auto &mesh : model.Meshes) {
        arrays += qint64(mesh->VertexCount + mesh->FaceCount) * qint64(2 * sizeof(velorix::TGLMesh::Vec3));
        const auto vertices = std::size_t(mesh->VertexCount);
        const auto faces = std::size_t(mesh->FaceCount);
        if (mesh->VertexCount > velorix::TGLMesh::MaxEntries || mesh->FaceCount > velorix::TGLMesh::MaxEntries
            || mesh->Vertices.size() != vertices || mesh->VertexNormals.size() != vertices
            || mesh->Faces.size() != faces || mesh->FaceNormals.size() != faces)
            std::abort();
        for (const auto &face : mesh->Faces)
            for (const std::int32_t corner : face)
                if (corner < 0 || std::size_t(corner) >= vertices)
                    std::abort();
        if (!(mesh->Scale > 0) || !std::isfinite(mesh->Scale))
            std::abort();
        for (const auto *values : {&mesh->Vertices, &mesh->VertexNormals, &mesh->FaceNormals})
            for (const auto &v : *values)
                for (const float c : v)
                    if (!std::isfinite(c))
                        std::abort();
    }
    // What a loaded model's arrays hold stays within the bound.
    if (arrays > byteLimit)
        std::abort();
    return 0;
}
