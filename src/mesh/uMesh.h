#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace velorix {

class Settings;

/// One object of a 3D model file: a triangle mesh with a normal per triangle
/// and one per vertex, kept as the file gives them.
class TGLMesh
{
public:
    using Vec3 = std::array<float, 3>;
    using Triangle = std::array<std::int32_t, 3>;

    /// An object holds at most this many vertices and this many triangles.
    static constexpr std::int32_t MaxEntries = 65536;

    std::vector<Vec3> Vertices;
    /// 0-based corner indexes into Vertices; each is below VertexCount.
    std::vector<Triangle> Faces;
    std::vector<Vec3> FaceNormals;
    std::vector<Vec3> VertexNormals;
    std::int32_t VertexCount = 0;
    std::int32_t FaceCount = 0;
    /// 1 / the largest signed coordinate: the object's largest coordinate
    /// becomes 1 when drawn at this scale. Always finite and positive.
    float Scale = 1.0f;
};

/// A whole 3D model file: its objects in file order, the first one drawn.
class TGLMultyMesh
{
public:
    TGLMultyMesh() = default;

    /// What a model may take when nothing else is set: its file at most this
    /// many bytes, and its objects as many in memory.
    static constexpr qint64 DefaultByteLimit = qint64(64) * 1024 * 1024;
    /// "MaxModelBytes" of [GeneralSettings] when it is a positive number,
    /// otherwise DefaultByteLimit.
    static qint64 ByteLimit(const Settings &settings);

    /// Reads the model at `path` (a local path), which must be a regular
    /// file (links followed) of at most `byteLimit` bytes; a pipe or device
    /// is refused without waiting on it. Returns false and sets errorString()
    /// when the file cannot be read, is not a model, or the file or its
    /// objects in memory would pass `byteLimit`; Meshes is then empty.
    bool LoadFromFile(const QString &path, qint64 byteLimit = DefaultByteLimit);
    /// The same from an open device, read to its end.
    bool LoadFromDevice(QIODevice &device, qint64 byteLimit = DefaultByteLimit);

    /// The object that is drawn, or null when there is none.
    const TGLMesh *current() const;

    QString errorString() const { return m_error; }

    std::vector<std::unique_ptr<TGLMesh>> Meshes;
    std::int32_t CurrentIndex = 0;

private:
    QString m_error;
};

} // namespace velorix
