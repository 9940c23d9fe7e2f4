// The 3D window's view arithmetic without a screen: the starting
// orientation, rotations about the screen's axes, and the zoom limits with
// the float rounding the window's steps accumulate.
#include <MeshViewState.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace velorix;

namespace {

using Vec4 = std::array<float, 4>;

Vec4 apply(const Matrix4f &m, const Vec4 &v)
{
    Vec4 r{};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            r[std::size_t(row)] += m[std::size_t(k * 4 + row)] * v[std::size_t(k)];
    return r;
}

void expectNear(const Vec4 &actual, const Vec4 &expected)
{
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "component " << i;
}

// The window's limits and steps, each a float.
const float ZoomStep = 1.3f;
const float ZoomStepBack = float(1 / 1.3);
const float MaxZoom = float(1.3 * 1.3);
const float MinZoom = float(1 / (1.3 * 1.3));

} // namespace

TEST(MeshViewState, StartsWithTheModelsZAxisUpAndItsYAxisIntoTheScreen)
{
    const MeshViewState view(MaxZoom, MinZoom);
    EXPECT_EQ(view.Zoom(), 1.0f);
    expectNear(apply(view.ModelMatrix(), {0, 0, 1, 1}), {0, 1, 0, 1});
    expectNear(apply(view.ModelMatrix(), {0, 1, 0, 1}), {0, 0, -1, 1});
    expectNear(apply(view.ModelMatrix(), {1, 0, 0, 1}), {1, 0, 0, 1});
}

TEST(MeshViewState, RotationsTurnAboutTheScreensAxesWhateverTheOrientation)
{
    const float s = std::sin(4 * 3.14159265f / 180);
    const float c = std::cos(4 * 3.14159265f / 180);
    struct Case {
        const char *name;
        float angle, x, y, z;
        Vec4 front; // where the point in front (towards the viewer) goes
    } cases[] = {
        {"right", 4, 0, 1, 0, {s, 0, c, 0}},
        {"left", -4, 0, 1, 0, {-s, 0, c, 0}},
        {"down", 4, 1, 0, 0, {0, -s, c, 0}},
        {"up", -4, 1, 0, 0, {0, s, c, 0}},
        {"axis of any length", 4, 0, 7, 0, {s, 0, c, 0}},
    };
    // Earlier turns, as the window's buttons, keys and mouse give them.
    const std::vector<std::array<float, 4>> earlier[] = {
        {},
        {{30, 0, 0, 1}},
        {{90, 1, 0, 0}, {-45, 0, 1, 0}, {17, 0.3f, -0.5f, 0.8f}},
    };
    for (const Case &c : cases)
        for (const auto &turns : earlier) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(turns.size()) + " turns");
            MeshViewState view(MaxZoom, MinZoom);
            for (const auto &t : turns)
                view.Rotate(t[0], t[1], t[2], t[3]);
            const Matrix4f before = view.ModelMatrix();
            // The model direction that faces the viewer now: the matrix is a
            // rotation, so it is the matrix's third row.
            const Vec4 model{before[2], before[6], before[10], 0};
            expectNear(apply(before, model), {0, 0, 1, 0});
            view.Rotate(c.angle, c.x, c.y, c.z);
            expectNear(apply(view.ModelMatrix(), model), c.front);
            // Formed on the eye's side of the accumulated matrix.
            EXPECT_EQ(view.ModelMatrix(), multiply(rotationMatrix(c.angle, c.x, c.y, c.z), before));
        }
}

TEST(MeshViewState, SpinsAboutTheViewingAxis)
{
    // 90° about −z turns clockwise on the screen: up goes to the right.
    MeshViewState view(MaxZoom, MinZoom);
    view.Rotate(90, 0, 0, -1);
    expectNear(apply(view.ModelMatrix(), {0, 0, 1, 0}), {1, 0, 0, 0});
    // An axis of no length leaves the matrix as it was.
    const Matrix4f before = view.ModelMatrix();
    view.Rotate(0, 0, 0, 0);
    view.Rotate(25, 0, 0, 0);
    EXPECT_EQ(view.ModelMatrix(), before);
}

TEST(MeshViewState, ZoomStopsAtItsLimitsAfterTwoSteps)
{
    struct Case {
        const char *name;
        float step;
    } cases[] = {{"in", ZoomStep}, {"out", ZoomStepBack}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshViewState view(MaxZoom, MinZoom);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(view.CanZoom(c.step)) << "step " << i + 1;
            view.ZoomBy(c.step);
        }
        EXPECT_NEAR(view.Zoom(), c.step * c.step, 1e-6);
        const Matrix4f limit = view.ModelMatrix();
        EXPECT_FALSE(view.CanZoom(c.step));
        view.ZoomBy(c.step);
        EXPECT_EQ(view.ModelMatrix(), limit);
        EXPECT_NEAR(view.Zoom(), c.step * c.step, 1e-6);
        // The scaling shows on the matrix: the model's z axis, up on the
        // screen, has the zoom's length.
        expectNear(apply(limit, {0, 0, 1, 0}), {0, view.Zoom(), 0, 0});
        // The other direction is open again.
        EXPECT_TRUE(view.CanZoom(c.step == ZoomStep ? ZoomStepBack : ZoomStep));
    }
}

TEST(MeshViewState, ZoomIsStoredAsAFloatSoInAndOutStepsCanFallShortOfALimit)
{
    // In twice to the largest zoom, out twice back to 1, out once more: one
    // step above the smallest zoom, nominally. The rounded zoom times the
    // step lies below the rounded limit, so that last step is refused.
    MeshViewState view(MaxZoom, MinZoom);
    for (const float step : {ZoomStep, ZoomStep, ZoomStepBack, ZoomStepBack, ZoomStepBack}) {
        ASSERT_TRUE(view.CanZoom(step));
        view.ZoomBy(step);
    }
    const float zoom = view.Zoom();
    EXPECT_NEAR(zoom, 1 / 1.3, 1e-6);
    EXPECT_LT(double(zoom) * double(ZoomStepBack), double(MinZoom));
    EXPECT_FALSE(view.CanZoom(ZoomStepBack));
    view.ZoomBy(ZoomStepBack);
    EXPECT_EQ(view.Zoom(), zoom);

    // Straight from the start the same nominal zoom is reached.
    MeshViewState fresh(MaxZoom, MinZoom);
    fresh.ZoomBy(ZoomStepBack);
    EXPECT_TRUE(fresh.CanZoom(ZoomStepBack));
}
