#include "CaptureEncoderFrameMaker.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>

#include "CaptureInputReader.h"

namespace quil::capture {

namespace {

// Plane alignment swscale and x264 read fastest.
constexpr int kAlignment = 64;

} // namespace

int encodedLength(int length)
{
    return std::max(2, length & ~1);
}

EncoderFrameMaker::EncoderFrameMaker() : m_frame(ffmpeg::makeFrame()) {}

bool EncoderFrameMaker::allocate(int width, int height)
{
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, kAlignment);
    if (bytes <= 0)
        return false;
    if (!m_pool || m_poolWidth != width || m_poolHeight != height) {
        // Frames still out keep the old pool's buffers until they come back.
        m_pool.reset(av_buffer_pool_init(std::size_t(bytes) + kAlignment, nullptr));
        if (!m_pool)
            return false;
        m_poolWidth = width;
        m_poolHeight = height;
    }
    AVBufferRef *buffer = av_buffer_pool_get(m_pool.get());
    if (!buffer)
        return false;
    AVFrame *frame = m_frame.get();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->buf[0] = buffer;
    // av_malloc'd buffers are aligned already; the planes keep that alignment.
    if (av_image_fill_arrays(frame->data, frame->linesize, buffer->data, AV_PIX_FMT_YUV420P, width, height, kAlignment) < 0) {
        av_frame_unref(frame);
        return false;
    }
    return true;
}

const AVFrame *EncoderFrameMaker::make(const AVFrame &camera, int width, int height, bool fullRange)
{
    AVFrame *frame = m_frame.get();
    av_frame_unref(frame);
    const bool sameLayout = camera.format == AV_PIX_FMT_YUV420P || (camera.format == AV_PIX_FMT_YUVJ420P && fullRange);
    if (sameLayout && camera.width == width && camera.height == height) {
        // The encoder's own layout: shared, not copied; the J layout differs only by its range.
        if (av_frame_ref(frame, &camera) < 0)
            return nullptr;
        frame->format = AV_PIX_FMT_YUV420P;
    } else {
        m_scaler.reset(frameConverter(m_scaler.release(), camera, width, height, AV_PIX_FMT_YUV420P, fullRange));
        if (!m_scaler || !allocate(width, height))
            return nullptr;
        sws_scale(m_scaler.get(), camera.data, camera.linesize, 0, camera.height, frame->data, frame->linesize);
        av_frame_copy_props(frame, &camera);
    }
    frame->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return frame;
}

} // namespace quil::capture
