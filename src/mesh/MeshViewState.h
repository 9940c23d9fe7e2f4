#pragma once

#include <array>

namespace velorix {

/// A 4 × 4 matrix of floats in OpenGL's column-major order.
using Matrix4f = std::array<float, 16>;

/// The identity matrix.
Matrix4f identityMatrix();
/// a × b, formed in float as the fixed-function pipeline forms it.
Matrix4f multiply(const Matrix4f &a, const Matrix4f &b);
/// OpenGL's rotation by `angle` degrees about the axis (x, y, z): counter-
/// clockwise looking from the axis tip towards the origin. An axis of no
/// length gives the identity.
Matrix4f rotationMatrix(float angle, float x, float y, float z);
/// A uniform scaling by `f`.
Matrix4f scalingMatrix(float f);

/// What the 3D window's renderer keeps between frames: the accumulated model
/// matrix and the zoom with its limits. Pure arithmetic, no graphics.
class MeshViewState
{
public:
    /// Zoom 1; the model matrix turned −90° about x, so that a model's z axis
    /// points up on the screen and its y axis into it.
    MeshViewState(float maxZoom, float minZoom);

    /// Turns the model about an axis of the eye's frame (x right, y up, z
    /// towards the viewer), whatever its present orientation.
    void Rotate(float angle, float x, float y, float z);
    /// Whether Zoom × f, formed in double, lies within the limits.
    bool CanZoom(float f) const;
    /// Scales the model by `f` when CanZoom(f); Zoom is stored back as a
    /// float, so the limits are tested on the accumulated rounding.
    void ZoomBy(float f);

    float Zoom() const { return m_zoom; }
    float MaxZoom() const { return m_maxZoom; }
    float MinZoom() const { return m_minZoom; }
    const Matrix4f &ModelMatrix() const { return m_model; }

private:
    float m_zoom = 1.0f;
    float m_maxZoom;
    float m_minZoom;
    Matrix4f m_model;
};

} // namespace velorix
