/*
 * Draws the current mesh of a TGLMultyMesh in an OpenGL widget using OpenGL 2.1 fixed-function
 * calls. initializeGL resolves the functions, sets the fixed state and uploads the mesh into one
 * interleaved vertex buffer. paintGL builds the frustum and model matrix and draws that buffer in
 * one call. The buffer belongs to a single context, so it is released when that context is about
 * to go, in the destructor, and before InitContext uploads again. m_functionsReady gates every
 * path that issues GL calls, and paintGL takes its viewport from the size stored by Resize.
 */
#include "uMeshView.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cmath>
#include <vector>

namespace velorix {

namespace {

// A 40° vertical view with clip planes at 0.1 and 10 keeps a model 3 units in front well inside
// the visible depth.
constexpr double FieldOfView = 40.0;
constexpr double Near = 0.1;
constexpr double Far = 10.0;
constexpr float Distance = 3.0f;

} // namespace

TMeshView::TMeshView(QWidget *parent, std::unique_ptr<TGLMultyMesh> model, float maxZoom, float minZoom)
    : QOpenGLWidget(parent)
    , m_model(std::move(model))
    , m_state(maxZoom, minZoom)
{
    // Precondition from the caller: a model holding a current mesh; upload and paintGL still check
    // before touching it.
    Q_ASSERT(m_model && m_model->current());
}

TMeshView::~TMeshView()
{
    // With no context the widget was never initialised, so there is no buffer to release.
    if (context()) {
        // The base class destroys the context after this object is gone.
        disconnect(context(), nullptr, this, nullptr);
        makeCurrent();
        releaseBuffers();
        doneCurrent();
    }
}

void TMeshView::setDefaultSurfaceFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

void TMeshView::Draw()
{
    update();
}

void TMeshView::Resize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void TMeshView::InitContext()
{
    if (!context() || !m_functionsReady)
        return;
    makeCurrent();
    releaseBuffers();
    setFixedState();
    upload();
    doneCurrent();
}

void TMeshView::renderFrame()
{
    if (!context() || !m_functionsReady)
        return;
    makeCurrent();
    paintGL();
    glFinish();
    doneCurrent();
}

void TMeshView::initializeGL()
{
    // A new context (the first, or one Qt made after the widget moved to
    // another window): the buffers of the old one are gone with it.
    m_corners = QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    // False when the context cannot give OpenGL 2.1 functions; from then on every drawing path
    // returns early.
    m_functionsReady = initializeOpenGLFunctions();
    if (!m_functionsReady) {
        qWarning("TMeshView: no OpenGL 2.1 compatibility functions; nothing is drawn");
        return;
    }
    // UniqueConnection keeps a repeated initializeGL on the same context from connecting twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TMeshView::contextGoing, Qt::UniqueConnection);
    setFixedState();
    upload();
    // Only when Resize was never called, with both sizes zero, is the widget's own size taken, so
    // the first paint gets a viewport.
    if (m_width == 0 && m_height == 0)
        Resize(width(), height());
}

void TMeshView::contextGoing()
{
    makeCurrent();
    releaseBuffers();
    doneCurrent();
}

void TMeshView::resizeGL(int width, int height)
{
    Q_UNUSED(width);
    Q_UNUSED(height);
    // Uses the widget's own size, in the same logical units that paintGL multiplies by the device
    // pixel ratio.
    Resize(this->width(), this->height());
}

void TMeshView::setFixedState()
{
    glClearColor(Background[0], Background[1], Background[2], 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glColor3f(Ivory[0], Ivory[1], Ivory[2]);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glShadeModel(GL_SMOOTH);
}

void TMeshView::upload()
{
    if (!m_model->current())
        return;
    const TGLMesh &mesh = *m_model->current();
    // Each triangle's corners in order, position and normal side by side:
    // what the triangles send vertex by vertex, laid out once.
    std::vector<float> corners;
    // Reserves for three corners per face, each with six floats: three for position and three for
    // the normal.
    corners.reserve(std::size_t(mesh.FaceCount) * 18);
    for (const auto &face : mesh.Faces)
        for (const std::int32_t corner : face) {
            // Each corner index reads the same slot of Vertices and VertexNormals, which are
            // parallel arrays.
            const auto &p = mesh.Vertices[std::size_t(corner)];
            const auto &n = mesh.VertexNormals[std::size_t(corner)];
            corners.insert(corners.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
        }
    // Six floats per corner, so this counts the corners glDrawArrays will draw.
    m_cornerCount = int(corners.size() / 6);

    m_corners.create();
    m_corners.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_corners.bind();
    m_corners.allocate(corners.data(), int(corners.size() * sizeof(float)));
    m_corners.release();
}

void TMeshView::releaseBuffers()
{
    // destroy() needs the owning context to be current; every caller makes it current first.
    m_corners.destroy();
    m_cornerCount = 0;
}

void TMeshView::paintGL()
{
    if (!m_functionsReady)
        return;
    const qreal ratio = devicePixelRatioF();
    // The viewport is in device pixels. For example, a 400×300 widget at ratio 1.5 gives 600×450.
    glViewport(0, 0, int(std::lround(m_width * ratio)), int(std::lround(m_height * ratio)));

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // gluPerspective(40, width / height, 0.1, 10) as a frustum.
    const double aspect = m_height > 0 ? double(m_width) / double(m_height) : 1.0;
    // top = 0.1 × tan(20°) ≈ 0.0364. At a 4:3 aspect the horizontal bounds are ±0.0485.
    const double top = Near * std::tan(FieldOfView / 2 * M_PI / 180);
    glFrustum(-top * aspect, top * aspect, -top, top, Near, Far);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -Distance);
    // The rotation and zoom from m_state are applied after the model is moved back, so it turns
    // about its own origin.
    glMultMatrixf(m_state.ModelMatrix().data());

    glPushMatrix();
    // Scale is read only when something was uploaded; with no corners, current() may be null.
    const float scale = m_cornerCount > 0 ? m_model->current()->Scale : 1.0f;
    glScalef(scale, scale, scale);
    // If bind fails, the frame stays cleared with nothing drawn.
    if (m_cornerCount > 0 && m_corners.bind()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // The stride is 24 bytes, and the normal starts 12 bytes into each corner.
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void *>(3 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, m_cornerCount);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        m_corners.release();
    }
    glPopMatrix();
}

} // namespace velorix
