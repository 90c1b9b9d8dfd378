#pragma once

// Brings camera frames into the encoder's layout once, for the recorder and
// the preview alike. Private to QuilPlatformCapture.

#include <cstdint>

#include "FFmpegPtr.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace quil::capture {

// The size a take encodes at: 4:2:0 needs even sizes, so an odd width or
// height loses its last line.
int encodedLength(int length);

struct BufferPoolFree {
    void operator()(AVBufferPool *pool) const { av_buffer_pool_uninit(&pool); }
};
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFree>;

// Makes the encoder's frame (planar 4:2:0 at an even size) from a camera
// frame: the camera's own frame, referenced, when it already is one, else one
// conversion into a buffer from a reference-counted pool that frames return
// to when the encoder and the preview are done with them. A steady stream
// allocates nothing.
//
// One thread at a time; the frames it makes may travel to other threads.
class EncoderFrameMaker {
public:
    EncoderFrameMaker();

    // The encoder's frame for `camera` at width × height (even), in the
    // limited or full range as said; null when the layout cannot be
    // converted. Valid until the next call; take a reference to keep it.
    const AVFrame *make(const AVFrame &camera, int width, int height, bool fullRange);

private:
    bool allocate(int width, int height);

    ffmpeg::FramePtr m_frame;
    ffmpeg::SwsPtr m_scaler;
    BufferPoolPtr m_pool;
    int m_poolWidth = 0;
    int m_poolHeight = 0;
};

} // namespace quil::capture
