/*
 * Builds OpenGL-style 4 × 4 float matrices and keeps the 3D view's model matrix and zoom between
 * frames. Each rotation and scaling is multiplied onto the left of the stored matrix, so it acts
 * in the eye's frame after all earlier ones. ZoomBy tests the accumulated zoom against both limits
 * before it scales.
 */
#include "MeshViewState.h"

#include <cmath>

namespace velorix {

namespace {

constexpr float Pi = 3.14159265358979323846f;

// Column-major order puts element (row, column) at column × 4 + row, so at(m, 1, 3) is m[13].
float &at(Matrix4f &m, int row, int column)
{
    return m[std::size_t(column * 4 + row)];
}

float at(const Matrix4f &m, int row, int column)
{
    return m[std::size_t(column * 4 + row)];
}

} // namespace

Matrix4f identityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4f multiply(const Matrix4f &a, const Matrix4f &b)
{
    Matrix4f r{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            // Row of a times column of b, so a × b applies b to a vector first and a after it.
            for (int k = 0; k < 4; ++k)
                sum += at(a, row, k) * at(b, k, column);
            at(r, row, column) = sum;
        }
    return r;
}

Matrix4f rotationMatrix(float angle, float x, float y, float z)
{
    Matrix4f r = identityMatrix();
    const float length = std::sqrt(x * x + y * y + z * z);
    // The negated test also catches a NaN axis, which gives the identity like a zero one.
    if (!(length > 0))
        return r;
    x /= length;
    y /= length;
    z /= length;
    // Degrees become radians: 90 gives π/2, so c = 0, s = 1 and t = 1.
    const float radians = angle * Pi / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    at(r, 0, 0) = x * x * t + c;
    at(r, 0, 1) = x * y * t - z * s;
    at(r, 0, 2) = x * z * t + y * s;
    at(r, 1, 0) = y * x * t + z * s;
    at(r, 1, 1) = y * y * t + c;
    at(r, 1, 2) = y * z * t - x * s;
    at(r, 2, 0) = x * z * t - y * s;
    at(r, 2, 1) = y * z * t + x * s;
    at(r, 2, 2) = z * z * t + c;
    return r;
}

Matrix4f scalingMatrix(float f)
{
    Matrix4f r = identityMatrix();
    at(r, 0, 0) = f;
    at(r, 1, 1) = f;
    at(r, 2, 2) = f;
    return r;
}

MeshViewState::MeshViewState(float maxZoom, float minZoom)
    : m_maxZoom(maxZoom)
    , m_minZoom(minZoom)
    , m_model(identityMatrix())
{
    Rotate(-90, 1, 0, 0);
}

void MeshViewState::Rotate(float angle, float x, float y, float z)
{
    // On the eye's side: the axes are the screen's.
    m_model = multiply(rotationMatrix(angle, x, y, z), m_model);
}

bool MeshViewState::CanZoom(float f) const
{
    // In double the product escapes float rounding: zoom 2 × f 1.5 gives 3.0, tested against
    // maxZoom 3 as equal and allowed.
    const double zoom = double(m_zoom) * double(f);
    return zoom <= double(m_maxZoom) && zoom >= double(m_minZoom);
}

void MeshViewState::ZoomBy(float f)
{
    if (!CanZoom(f))
        return;
    m_zoom = static_cast<float>(double(m_zoom) * double(f));
    m_model = multiply(scalingMatrix(f), m_model);
}

} // namespace velorix
