// velorix-demo-mesh: writes the demo course's 3D models, built from our own
// shapes, in the model file format with Windows line ends, as the course's
// models were written.
//   velorix-demo-mesh <model> <output file>
// Models: "molecule" (a methane molecule, smooth spheres and bonds),
// "pendulum" (two objects: the pendulum, then its stand alone),
// "planet" (a bumpy sphere of nearly 65,536 triangles).
#include "MeshShapes.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace velorix::demo;

namespace {

std::vector<MeshShape> molecule()
{
    // Carbon in the middle, four hydrogens at the corners of a tetrahedron,
    // one of them straight up (the model's z axis is up on the screen).
    MeshShape m = sphere({0, 0, 0}, 0.45, 40, 20);
    const double down = -1.0 / 3;
    const double across = std::sqrt(8.0 / 9);
    const MeshShape::Vec3 directions[] = {
        {0, 0, 1},
        {across, 0, down},
        {-across / 2, across * std::sqrt(3.0) / 2, down},
        {-across / 2, -across * std::sqrt(3.0) / 2, down},
    };
    for (const auto &d : directions) {
        const MeshShape::Vec3 h{d[0] * 1.0, d[1] * 1.0, d[2] * 1.0};
        m.add(cylinder({d[0] * 0.4, d[1] * 0.4, d[2] * 0.4}, {d[0] * 0.8, d[1] * 0.8, d[2] * 0.8}, 0.08, 24));
        m.add(sphere({h[0] * 0.8, h[1] * 0.8, h[2] * 0.8}, 0.25, 32, 16));
    }
    return {m};
}

std::vector<MeshShape> pendulum()
{
    // A stand (base, post, arm) and a bob on a rod, hanging a little aside.
    MeshShape stand = box({-0.6, -0.4, -1.0}, {0.6, 0.4, -0.9});
    stand.add(cylinder({-0.45, 0, -0.9}, {-0.45, 0, 0.9}, 0.05, 24));
    stand.add(cylinder({-0.45, 0, 0.9}, {0.15, 0, 0.9}, 0.04, 24));
    MeshShape whole = stand;
    const double angle = 20 * M_PI / 180;
    const MeshShape::Vec3 pivot{0.1, 0, 0.9};
    const MeshShape::Vec3 bob{pivot[0] + std::sin(angle) * 1.2, 0, pivot[2] - std::cos(angle) * 1.2};
    whole.add(cylinder(pivot, bob, 0.015, 16));
    whole.add(sphere(bob, 0.16, 40, 20));
    return {whole, stand};
}

std::vector<MeshShape> planet()
{
    // 256 × 128: 65,024 triangles, close to the 65,536 an object may hold.
    return {bumpySphere(1.0, 256, 128)};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velorix-demo-mesh molecule|pendulum|planet <output file>\n");
        return 2;
    }
    std::vector<MeshShape> objects;
    if (std::strcmp(argv[1], "molecule") == 0)
        objects = molecule();
    else if (std::strcmp(argv[1], "pendulum") == 0)
        objects = pendulum();
    else if (std::strcmp(argv[1], "planet") == 0)
        objects = planet();
    else {
        std::fprintf(stderr, "velorix-demo-mesh: no model \"%s\"\n", argv[1]);
        return 2;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(meshFileText(objects)) < 0 || !out.commit()) {
        std::fprintf(stderr, "velorix-demo-mesh: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
