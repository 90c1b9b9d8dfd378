#pragma once

// One owner for each FFmpeg object. Private to QuilPlatformMedia: no FFmpeg
// type or header leaves this target.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>

namespace quil::ffmpeg {

struct FormatInputClose {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using InputFormatPtr = std::unique_ptr<AVFormatContext, FormatInputClose>;

// A new or emptied file at `path`, written through a 1 MiB buffer: muxers
// then write in large sequential pieces, where FFmpeg's own file context
// writes 32 KiB at a time. Seekable. Throws PlatformError when it cannot be
// opened. Owned by the caller: give it to an output context together with
// AVFMT_FLAG_CUSTOM_IO, or close it with closeOutputFile.
AVIOContext *openOutputFile(const QString &path);

// Flushes and closes a file from openOutputFile and frees its context;
// nothing when `*pb` is null. 0, or the AVERROR code of the first failed
// write or of the close.
int closeOutputFile(AVIOContext **pb);

// An output context owns its AVIOContext only when the muxer needs a file;
// one of our own (AVFMT_FLAG_CUSTOM_IO) is closed by our own function.
struct FormatOutputFree {
    void operator()(AVFormatContext *c) const
    {
        if (c->flags & AVFMT_FLAG_CUSTOM_IO)
            closeOutputFile(&c->pb);
        else if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using OutputFormatPtr = std::unique_ptr<AVFormatContext, FormatOutputFree>;

struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct FilterGraphFree {
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;

struct FilterInOutFree {
    void operator()(AVFilterInOut *p) const { avfilter_inout_free(&p); }
};
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFree>;

struct DictionaryFree {
    void operator()(AVDictionary *d) const { av_dict_free(&d); }
};
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;

struct SwsFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

struct SwrFree {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

struct AudioFifoFree {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;

PacketPtr makePacket();
FramePtr makeFrame();

// FFmpeg's text for an error code.
QString errorText(int code);

// Throws PlatformError("FFmpeg", code, "<action>: <text>") when code < 0; returns code otherwise.
int check(int code, const QString &action);

} // namespace quil::ffmpeg
