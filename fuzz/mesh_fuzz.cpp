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
    const bool loaded = model.LoadFromDevice(buffer);
    if (loaded == model.Meshes.empty())
        std::abort();
    for (const auto &mesh : model.Meshes) {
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
    }
    return 0;
}
