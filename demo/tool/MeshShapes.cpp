/*
 * Builds triangle meshes for spheres, bumpy spheres, cylinders, boxes and a square, and writes
 * them out as model file text. Each shape fills three vectors that must stay in step: vertices and
 * normals are index-parallel, and faces hold 0-based indices into them. add merges shapes by
 * shifting the other shape's indices past the existing vertices. meshFileText turns each shape
 * into a text record with 1-based faces and a normal per face worked out from the positions.
 */
#include "MeshShapes.h"

#include <cmath>

namespace velorix::demo {

namespace {

using Vec3 = MeshShape::Vec3;

Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 addv(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(const Vec3 &a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vec3 &a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Vec3 unit(const Vec3 &a)
{
    const double l = length(a);
    // A zero-length vector gives +z instead of a division by zero, so a zero-area face or an axis
    // with a equal to b still yields finite output.
    return l > 0 ? scaled(a, 1 / l) : Vec3{0, 0, 1};
}

QByteArray number(double v)
{
    // Six decimals, as the course's exporter wrote them; no "-0".
    if (std::abs(v) < 5e-7)
        v = 0;
    return QByteArray::number(v, 'f', 6);
}

} // namespace

void MeshShape::add(const MeshShape &other)
{
    // Other's indices move past this shape's vertices: with 10 vertices here, a face {0, 1, 2} of
    // other becomes {10, 11, 12}.
    const int offset = int(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    for (const auto &f : other.faces)
        faces.push_back({f[0] + offset, f[1] + offset, f[2] + offset});
}

// Makes a (stacks + 1) × (slices + 1) grid. Column slices repeats column 0 at phi = 2π, and every
// point of rows 0 and stacks lies on a pole. Each normal is the unit direction from the centre.
MeshShape sphere(const Vec3 &centre, double radius, int slices, int stacks)
{
    MeshShape s;
    for (int i = 0; i <= stacks; ++i) {
        const double theta = M_PI * i / stacks; // from the north pole (+z)
        for (int j = 0; j <= slices; ++j) {
            const double phi = 2 * M_PI * j / slices;
            const Vec3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            s.vertices.push_back(addv(centre, scaled(n, radius)));
            s.normals.push_back(n);
        }
    }
    const int row = slices + 1;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a is at (i, j), b is the next longitude, c is the next row toward the south pole,
            // and d is diagonal from a.
            const int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // In row 0, a and b both sit on the north pole, so this triangle would have no area.
            // In the last row, c and d both sit on the south pole. That leaves 2 × slices ×
            // (stacks − 1) faces, for example 65,024 for 256 × 128.
            if (i != 0)
                s.faces.push_back({a, c, b});
            if (i != stacks - 1)
                s.faces.push_back({b, c, d});
        }
    return s;
}

MeshShape bumpySphere(double radius, int slices, int stacks)
{
    // Keeps the sphere's grid layout and faces and replaces only the positions and normals.
    MeshShape s = sphere({0, 0, 0}, radius, slices, stacks);
    const int row = slices + 1;
    auto at = [&](int i, int j) {
        const double theta = M_PI * i / stacks;
        const double phi = 2 * M_PI * j / slices;
        // The radius stays within ±6% of radius. Since sin(5θ) is 0 at θ = 0 and θ = π, both poles
        // stay at radius.
        const double r = radius * (1 + 0.06 * std::sin(6 * phi) * std::sin(5 * theta));
        return Vec3{r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta)};
    };
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j)
            s.vertices[std::size_t(i * row + j)] = at(i, j);
    // Smooth normals from the neighbouring points of the grid.
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            // The pole rows keep the sphere's normals, which are exactly (0, 0, ±1).
            if (i == 0 || i == stacks)
                continue;
            // at is periodic in phi, so j − 1 = −1 and j + 1 = slices + 1 wrap across the seam
            // correctly.
            const Vec3 du = sub(at(i, j + 1), at(i, j - 1));
            const Vec3 dv = sub(at(i + 1, j), at(i - 1, j));
            // The operand order makes the normal point outward. At θ = π/2 and φ = 0, dv points
            // along −z and du along +y, and their cross product is +x.
            s.normals[std::size_t(i * row + j)] = unit(cross(dv, du));
        }
    return s;
}

MeshShape cylinder(const Vec3 &a, const Vec3 &b, double radius, int slices)
{
    MeshShape s;
    const Vec3 axis = unit(sub(b, a));
    // The helper must not be nearly parallel to axis, or the cross product below would be close to
    // zero.
    const Vec3 helper = std::abs(axis[2]) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 u = unit(cross(axis, helper));
    // v is already unit length, because axis and u are perpendicular unit vectors.
    const Vec3 v = cross(axis, u);
    // The side vertices alternate: index 2j is on the a ring and 2j + 1 on the b ring. The slices
    // + 1 pairs repeat the first pair at φ = 2π.
    for (int j = 0; j <= slices; ++j) {
        const double phi = 2 * M_PI * j / slices;
        const Vec3 n = addv(scaled(u, std::cos(phi)), scaled(v, std::sin(phi)));
        s.vertices.push_back(addv(a, scaled(n, radius)));
        s.normals.push_back(n);
        s.vertices.push_back(addv(b, scaled(n, radius)));
        s.normals.push_back(n);
    }
    for (int j = 0; j < slices; ++j) {
        const int a0 = 2 * j, b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
        s.faces.push_back({a0, a1, b1});
        s.faces.push_back({a0, b1, b0});
    }
    // Each cap gets its own centre and ring vertices with a flat ±axis normal, kept apart from the
    // side's radial normals. With 24 slices there are 50 side vertices, 52 cap vertices and 96
    // faces.
    for (const bool top : {false, true}) {
        const Vec3 centre = top ? b : a;
        const Vec3 n = top ? axis : scaled(axis, -1);
        const int first = int(s.vertices.size());
        s.vertices.push_back(centre);
        s.normals.push_back(n);
        for (int j = 0; j <= slices; ++j) {
            const double phi = 2 * M_PI * j / slices;
            s.vertices.push_back(addv(centre, scaled(addv(scaled(u, std::cos(phi)), scaled(v, std::sin(phi))), radius)));
            s.normals.push_back(n);
        }
        for (int j = 0; j < slices; ++j) {
            // The ring runs from first + 1 to first + 1 + slices. The bottom cap faces −axis, so
            // its winding is reversed.
            if (top)
                s.faces.push_back({first, first + 1 + j, first + 2 + j});
            else
                s.faces.push_back({first, first + 2 + j, first + 1 + j});
        }
    }
    return s;
}

MeshShape box(const Vec3 &low, const Vec3 &high)
{
    MeshShape s;
    // Each face: its normal's axis and sign.
    for (int axis = 0; axis < 3; ++axis)
        for (const int sign : {-1, 1}) {
            // u and w are the other two axes in cyclic order. Together with axis, they set all
            // three coordinates of p.
            const int u = (axis + 1) % 3;
            const int w = (axis + 2) % 3;
            Vec3 n{0, 0, 0};
            n[std::size_t(axis)] = sign;
            const int first = int(s.vertices.size());
            const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto &c : corners) {
                Vec3 p;
                p[std::size_t(axis)] = sign > 0 ? high[std::size_t(axis)] : low[std::size_t(axis)];
                p[std::size_t(u)] = c[0] > 0 ? high[std::size_t(u)] : low[std::size_t(u)];
                p[std::size_t(w)] = c[1] > 0 ? high[std::size_t(w)] : low[std::size_t(w)];
                s.vertices.push_back(p);
                s.normals.push_back(n);
            }
            // The negative face of each axis reverses the order of its corners, so it faces the
            // opposite way. The box ends up with 24 vertices and 12 faces.
            if (sign > 0) {
                s.faces.push_back({first, first + 1, first + 2});
                s.faces.push_back({first, first + 2, first + 3});
            } else {
                s.faces.push_back({first, first + 2, first + 1});
                s.faces.push_back({first, first + 3, first + 2});
            }
        }
    return s;
}

MeshShape square()
{
    MeshShape s;
    s.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    s.normals.assign(4, Vec3{0, -1, 0});
    s.faces = {{0, 1, 2}, {0, 2, 3}};
    return s;
}

QByteArray meshFileText(const std::vector<MeshShape> &objects, const char *lineEnd)
{
    const QByteArray nl(lineEnd);
    QByteArray text;
    text += "Velorix demo model" + nl;
    int index = 0;
    for (const MeshShape &s : objects) {
        // Objects are numbered from 1 in the order they are given.
        text += "New object" + nl + "Object " + QByteArray::number(++index) + nl;
        text += "numverts numfaces" + nl;
        text += QByteArray::number(qsizetype(s.vertices.size())) + ' ' + QByteArray::number(qsizetype(s.faces.size())) + nl;
        text += "Mesh vertices:" + nl;
        auto vector = [&](const Vec3 &v) { return number(v[0]) + ' ' + number(v[1]) + ' ' + number(v[2]) + nl; };
        for (const Vec3 &v : s.vertices)
            text += vector(v);
        text += nl + "Mesh faces:" + nl;
        for (const auto &f : s.faces)
            text += QByteArray::number(f[0] + 1) + ' ' + QByteArray::number(f[1] + 1) + ' ' + QByteArray::number(f[2] + 1) + nl;
        text += nl + "Face normals:" + nl;
        for (const auto &f : s.faces) {
            const Vec3 &a = s.vertices[std::size_t(f[0])];
            const Vec3 &b = s.vertices[std::size_t(f[1])];
            const Vec3 &c = s.vertices[std::size_t(f[2])];
            // Face normals come from the corner order of each triangle, not from the stored vertex
            // normals.
            text += vector(unit(cross(sub(b, a), sub(c, a))));
        }
        text += nl + "Vertex normals:" + nl;
        for (const Vec3 &n : s.normals)
            text += vector(n);
        text += "end of object" + nl;
    }
    return text;
}

} // namespace velorix::demo
