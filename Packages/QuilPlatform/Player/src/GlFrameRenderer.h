#pragma once

// Draws a player's frames with libmpv's OpenGL renderer into textures of the
// application's shared OpenGL context group, which every OpenGL view of the
// player draws from. Private to QuilPlatformPlayer.

#include <QuilPlatform/MoviePlayer.h>

#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

#include "MpvPtr.h"

class QOffscreenSurface;
class QOpenGLContext;

namespace quil {

class GlFrameRenderer {
public:
    // Main thread: the surface a render thread draws on, when the application
    // shares its OpenGL contexts (the views must see the textures); null otherwise.
    static std::unique_ptr<QOffscreenSurface> makeSurface();

    // Render thread from here on: makes a context on `surface` current there
    // and makes mpv's OpenGL render context. Null when OpenGL cannot be used,
    // or only through a software rasterizer unless that is `Accepted`.
    enum class SoftwareRasterizer { Refused, Accepted };
    static std::unique_ptr<GlFrameRenderer> create(mpv_handle *core, QOffscreenSurface *surface, SoftwareRasterizer rasterizer);
    ~GlFrameRenderer(); // frees mpv's context first, with ours current

    GlFrameRenderer(const GlFrameRenderer &) = delete;
    GlFrameRenderer &operator=(const GlFrameRenderer &) = delete;

    mpv_render_context *renderer() const { return m_renderer.get(); }

    // Draws the current frame at `size` into a free texture and waits until
    // it is complete, so another context may show it at once; null on failure.
    // An empty size only takes the frame from mpv.
    std::shared_ptr<const MoviePlayer::GlFrame> render(QSize size);

private:
    struct Slot {
        unsigned int framebuffer = 0;
        unsigned int texture = 0;
        QSize size;
    };
    // Which textures a view may still be drawing; shared with the frames
    // handed out, which may outlive this renderer.
    struct Loans {
        std::mutex mutex;
        std::vector<bool> inUse;
    };

    GlFrameRenderer() = default;
    int freeSlot(QSize size);

    std::unique_ptr<QOpenGLContext> m_context;
    QOffscreenSurface *m_surface = nullptr;
    mpv::RenderContextPtr m_renderer; // freed before the context it was made with
    std::vector<Slot> m_slots;
    std::shared_ptr<Loans> m_loans = std::make_shared<Loans>();
};

} // namespace quil
