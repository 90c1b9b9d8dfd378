/*
 * Gives an FFmpeg output context a file of its own, and turns FFmpeg's failures into exceptions.
 * openOutputFile puts a file descriptor behind an AVIOContext, whose buffer is emptied through
 * writeOutputFile and moved through seekOutputFile; closeOutputFile undoes all of it. FFmpeg calls
 * the two callbacks from C code, so they report errors as negative AVERROR codes and do not throw.
 */
#include "FFmpegPtr.h"

#include <QuilPlatform/PlatformError.h>

#include <QFile>

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::ffmpeg {

namespace {

constexpr int kOutputBufferBytes = 1 << 20;

struct OutputFile {
    int fd = -1;
};

int writeOutputFile(void *opaque, uint8_t *data, int size)
{
    const int fd = static_cast<OutputFile *>(opaque)->fd;
    for (int left = size; left > 0;) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // A signal may interrupt the call before a byte is written; trying again keeps that
            // from failing the movie.
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        // write may take only part of the data, so the loop goes on from the first unwritten byte.
        data += written;
        left -= int(written);
    }
    return size;
}

int64_t seekOutputFile(void *opaque, int64_t offset, int whence)
{
    const int fd = static_cast<OutputFile *>(opaque)->fd;
    // FFmpeg asks for the file's size through the seek callback; the position must not move.
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace

AVIOContext *openOutputFile(const QString &path)
{
    auto file = std::make_unique<OutputFile>();
    // Emptied only when it holds something: ext4 takes a truncation to zero
    // for a rewrite in place and writes the whole movie out when it is
    // closed, which our outputs (a fresh temporary, renamed into place) need not pay.
    file->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (file->fd < 0)
        check(AVERROR(errno), QStringLiteral("open ") + path);
    struct stat status {};
    if (::fstat(file->fd, &status) != 0 || (status.st_size > 0 && ::ftruncate(file->fd, 0) != 0)) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(file->fd);
        check(AVERROR(error), QStringLiteral("empty ") + path);
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kOutputBufferBytes));
    AVIOContext *context =
        buffer ? avio_alloc_context(buffer, kOutputBufferBytes, 1, file.get(), nullptr, writeOutputFile, seekOutputFile)
               : nullptr;
    if (!context) {
        // Until the context exists nothing else owns the buffer; av_free accepts null.
        av_free(buffer);
        ::close(file->fd);
        throw std::bad_alloc();
    }
    // From here the context's opaque pointer is the only owner, until closeOutputFile deletes it.
    file.release();
    return context;
}

int closeOutputFile(AVIOContext **pb)
{
    AVIOContext *context = *pb;
    if (!context)
        return 0;
    avio_flush(context);
    int result = context->error;
    auto *file = static_cast<OutputFile *>(context->opaque);
    // An earlier write error wins over one from close.
    if (::close(file->fd) != 0 && result >= 0)
        result = AVERROR(errno);
    delete file;
    // FFmpeg may have replaced the buffer since it was allocated, so the context's current one is
    // freed; avio_context_free leaves it alone.
    av_freep(&context->buffer);
    avio_context_free(pb);
    return result;
}

PacketPtr makePacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

FramePtr makeFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

int check(int code, const QString &action)
{
    if (code < 0)
        throw PlatformError(QStringLiteral("FFmpeg"), code, action + QStringLiteral(": ") + errorText(code));
    return code;
}

} // namespace quil::ffmpeg
