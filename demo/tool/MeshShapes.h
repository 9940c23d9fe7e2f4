#pragma once

#include <QByteArray>

#include <array>
#include <vector>

namespace velorix::demo {

/// One object of a 3D model as our generator builds it: positions, a normal
/// per vertex, triangles as 0-based corners wound counter-clockwise seen
/// from outside.
struct MeshShape
{
    using Vec3 = std::array<double, 3>;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<std::array<int, 3>> faces;

    /// Appends `other`, its corners renumbered.
    void add(const MeshShape &other);
};

/// A sphere of `slices` around and `stacks` from pole to pole, smooth.
MeshShape sphere(const MeshShape::Vec3 &centre, double radius, int slices, int stacks);
/// A closed tube from `a` to `b`, smooth around, with flat caps.
MeshShape cylinder(const MeshShape::Vec3 &a, const MeshShape::Vec3 &b, double radius, int slices);
/// An axis-aligned box with flat faces.
MeshShape box(const MeshShape::Vec3 &low, const MeshShape::Vec3 &high);
/// A square of side 2 in the x–z plane, centred at the origin, facing −y.
MeshShape square();
/// A sphere whose radius rises and falls with longitude and latitude.
MeshShape bumpySphere(double radius, int slices, int stacks);

/// The model file text of `objects`, each with the header lines, the counts,
/// the records and a face normal per triangle; `lineEnd` is "\n" or "\r\n".
QByteArray meshFileText(const std::vector<MeshShape> &objects, const char *lineEnd = "\r\n");

} // namespace velorix::demo
