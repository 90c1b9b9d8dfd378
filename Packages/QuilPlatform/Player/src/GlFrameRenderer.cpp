/*
 * Draws mpv's video into OpenGL textures that the application's other contexts can sample.
 * makeSurface() prepares the offscreen surface, create() builds a context that shares with the
 * application's and an mpv renderer on top of it, and render() draws one frame and lends its
 * texture out. A texture is on loan until the last copy of the returned pointer is gone; the loan
 * flags have a mutex and shared ownership because that may happen on another thread or after the
 * renderer has been destroyed.
 */
#include "GlFrameRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QByteArray>
#include <QOpenGLExtraFunctions>
#include <QtGui/qguiapplication_platform.h>

#include <mpv/render_gl.h>

namespace quil {

namespace {

// The textures a player keeps: the frame on show, one waiting for the main
// thread and the one being drawn, and one a view may still be painting.
constexpr std::size_t kMaxSlots = 4;

// mpv passes back the context given in the init parameters and looks up its OpenGL functions
// through it.
void *procAddress(void *context, const char *name)
{
    return reinterpret_cast<void *>(static_cast<QOpenGLContext *>(context)->getProcAddress(name));
}

} // namespace

// Belongs on the main thread, as Qt allows create() on an offscreen surface only there; the
// drawing itself can then happen on another thread.
std::unique_ptr<QOffscreenSurface> GlFrameRenderer::makeSurface()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    // Platforms without OpenGL (offscreen) leave the shared context invalid.
    if (!shared || !shared->isValid() || !QOpenGLContext::supportsThreadedOpenGL())
        return nullptr;
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(shared->format());
    surface->create();
    if (!surface->isValid())
        return nullptr;
    return surface;
}

// Call it on the thread that will render: on success the new context is left current there, and
// render() relies on that. The surface is borrowed and must outlive the renderer, whose destructor
// makes it current again. Returns null on failure.
std::unique_ptr<GlFrameRenderer> GlFrameRenderer::create(mpv_handle *core, QOffscreenSurface *surface, SoftwareRasterizer rasterizer)
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!surface || !shared)
        return nullptr;
    std::unique_ptr<GlFrameRenderer> renderer(new GlFrameRenderer);
    renderer->m_surface = surface;
    renderer->m_context = std::make_unique<QOpenGLContext>();
    renderer->m_context->setFormat(shared->format());
    renderer->m_context->setShareContext(shared);
    if (!renderer->m_context->create() || !renderer->m_context->makeCurrent(surface)
        || QOpenGLContext::currentContext() != renderer->m_context.get())
        return nullptr;
    const auto *name = reinterpret_cast<const char *>(renderer->m_context->functions()->glGetString(GL_RENDERER));
    const QByteArray rendererName(name ? name : "");
    const bool rasterizes = rendererName.contains("llvmpipe") || rendererName.contains("softpipe")
        || rendererName.contains("Software Rasterizer");
    // A driver that gives no name is turned down even where software rasterizers are accepted.
    if (rendererName.isEmpty() || (rasterizes && rasterizer == SoftwareRasterizer::Refused)) {
        renderer->m_context->doneCurrent();
        return nullptr;
    }

    mpv_opengl_init_params init{&procAddress, renderer->m_context.get()};
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
    };
    // Hardware decoding hands its frames to OpenGL through the X display.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (x11->display())
            params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
    }
    // mpv reads the list up to this entry, so it must come last.
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
    mpv_render_context *context = nullptr;
    if (mpv_render_context_create(&context, core, params.data()) < 0) {
        renderer->m_context->doneCurrent();
        return nullptr;
    }
    renderer->m_renderer.reset(context);
    return renderer;
}

GlFrameRenderer::~GlFrameRenderer()
{
    if (!m_context)
        return;
    // Both mpv's renderer and the deletions below release OpenGL objects, which needs their
    // context to be current. mpv's renderer goes first, while the context still exists.
    m_context->makeCurrent(m_surface);
    m_renderer.reset();
    // Textures a view still holds go too: the player that drew them is gone.
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    for (const Slot &slot : m_slots) {
        gl->glDeleteFramebuffers(1, &slot.framebuffer);
        gl->glDeleteTextures(1, &slot.texture);
    }
    m_context->doneCurrent();
}

// Returns the index of a slot that is not on loan and has a complete framebuffer of `size`, or -1.
// A free slot of the right size is taken as it is; otherwise the first free one is resized, and
// only when none is free is a new one added. With slot 0 on loan, slot 1 free at 640x360 and slot
// 2 free at 1280x720, a request for 1280x720 gives 2 and leaves slot 1 alone.
int GlFrameRenderer::freeSlot(QSize size)
{
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    int free = -1;
    {
        std::lock_guard lock(m_loans->mutex);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_loans->inUse[i])
                continue;
            if (m_slots[i].size == size)
                return int(i);
            if (free < 0)
                free = int(i);
        }
        if (free < 0 && m_slots.size() < kMaxSlots) {
            // Slots and loan flags grow together and never shrink, so an index held by a lent
            // frame stays valid.
            m_slots.emplace_back();
            m_loans->inUse.push_back(false);
            free = int(m_slots.size() - 1);
        }
    }
    if (free < 0)
        return -1;
    Slot &slot = m_slots[std::size_t(free)];
    if (!slot.texture) {
        gl->glGenTextures(1, &slot.texture);
        gl->glGenFramebuffers(1, &slot.framebuffer);
    }
    gl->glBindTexture(GL_TEXTURE_2D, slot.texture);
    // Allocates new storage under the same texture name. That is allowed only because nobody holds
    // this slot.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, slot.framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot.texture, 0);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        // An empty size matches no request, so the slot is set up afresh before it is used again.
        slot.size = QSize();
        return -1;
    }
    slot.size = size;
    return free;
}

std::shared_ptr<const MoviePlayer::GlFrame> GlFrameRenderer::render(QSize size)
{
    // An empty size still draws, small: mpv expects every frame to be taken.
    const QSize drawn = size.isEmpty() ? QSize(16, 16) : size;
    const int index = freeSlot(drawn);
    // With four frames on loan there is no fifth slot, and this frame is not drawn.
    if (index < 0)
        return nullptr;
    const Slot &slot = m_slots[std::size_t(index)];
    mpv_opengl_fbo target{int(slot.framebuffer), drawn.width(), drawn.height(), 0};
    int flip = 0; // the texture's first row is the picture's top
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // The slot is not marked as lent yet, so returning here leaves it free for the next frame.
    if (mpv_render_context_render(m_renderer.get(), params) < 0 || size.isEmpty())
        return nullptr;
    // Complete before another context samples it.
    m_context->functions()->glFinish();
    {
        std::lock_guard lock(m_loans->mutex);
        m_loans->inUse[std::size_t(index)] = true;
    }
    auto *frame = new MoviePlayer::GlFrame{slot.texture, drawn};
    // The deleter holds its own reference to the loan table and never touches the renderer, so a
    // frame may be dropped after the renderer is gone.
    return std::shared_ptr<const MoviePlayer::GlFrame>(frame, [loans = m_loans, index](const MoviePlayer::GlFrame *gone) {
        delete gone;
        std::lock_guard lock(loans->mutex);
        loans->inUse[std::size_t(index)] = false;
    });
}

} // namespace quil
