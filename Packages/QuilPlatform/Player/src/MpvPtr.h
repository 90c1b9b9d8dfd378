#pragma once

// One owner for each libmpv object. Private to QuilPlatformPlayer.

#include <mpv/client.h>
#include <mpv/render.h>

#include <memory>

namespace quil::mpv {

struct HandleDestroy {
    void operator()(mpv_handle *h) const { mpv_terminate_destroy(h); }
};
using HandlePtr = std::unique_ptr<mpv_handle, HandleDestroy>;

struct RenderContextFree {
    void operator()(mpv_render_context *c) const { mpv_render_context_free(c); }
};
using RenderContextPtr = std::unique_ptr<mpv_render_context, RenderContextFree>;

} // namespace quil::mpv
