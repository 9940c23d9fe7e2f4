#pragma once

#include <MeshViewState.h>
#include <uMesh.h>

#include <QOpenGLBuffer>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLWidget>

#include <memory>

namespace velorix {

/// Draws one 3D model with OpenGL's fixed-function pipeline: a lit, smooth-
/// shaded ivory model on pale green, in perspective from 3 units away, scaled
/// so that its largest coordinate is 1, turned so that its z axis points up.
/// Keeps the orientation and zoom (MeshViewState) across frames and contexts.
///
/// The triangles are uploaded once per context into one buffer, corner after
/// corner as they would be sent vertex by vertex, and drawn from there with
/// one call on every frame: the picture is the same, the frame far cheaper.
/// (Indexed drawing costs half again as much on Mesa's software GL.)
class TMeshView : public QOpenGLWidget, protected QOpenGLFunctions_2_1
{
    Q_OBJECT

public:
    /// The red, green and blue of the background and of the model.
    static constexpr float Background[3] = {217 / 256.0f, 232 / 256.0f, 202 / 256.0f};
    static constexpr float Ivory[3] = {235 / 256.0f, 222 / 256.0f, 173 / 256.0f};

    /// Shows `model`, which must hold an object (a model that loaded).
    TMeshView(QWidget *parent, std::unique_ptr<TGLMultyMesh> model, float maxZoom, float minZoom);
    ~TMeshView() override;

    /// A compatibility-profile, double-buffered default format with a depth
    /// buffer. Must be called before the application object is made, so that
    /// every context, shared ones included, has it.
    static void setDefaultSurfaceFormat();

    /// Asks for a frame; it is drawn and presented with the window's next paint.
    void Draw();
    /// The new size of the drawing area in pixels (the viewport follows).
    void Resize(int width, int height);
    void Rotate(float angle, float x, float y, float z) { m_state.Rotate(angle, x, y, z); }
    bool CanZoom(float f) const { return m_state.CanZoom(f); }
    void ZoomBy(float f) { m_state.ZoomBy(f); }
    /// Sets the fixed rendering state anew and uploads the model again on the
    /// widget's context; orientation, zoom and size stay. Nothing happens
    /// before the widget first has a context.
    void InitContext();

    const MeshViewState &state() const { return m_state; }
    const TGLMultyMesh &model() const { return *m_model; }

    /// Renders one frame into the widget's framebuffer now and waits for the
    /// GPU to finish it: the work of one paint, without the composing.
    void renderFrame();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void contextGoing();
    void setFixedState();
    void upload();
    void releaseBuffers();

    std::unique_ptr<TGLMultyMesh> m_model;
    MeshViewState m_state;
    int m_width = 0;
    int m_height = 0;
    QOpenGLBuffer m_corners{QOpenGLBuffer::VertexBuffer};
    int m_cornerCount = 0;
    bool m_functionsReady = false;
};

} // namespace velorix
