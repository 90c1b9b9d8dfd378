#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace quil {

// Reused, aligned buffers for pictures handed from a producing thread (a
// capture or render thread) to their viewers. A buffer returns to the pool
// only when its last user releases it, so a picture still painted is never
// drawn over, and a steady stream of frames allocates nothing: fresh pages
// for every frame cost more than drawing into them.
//
// Thread-safe. Made with create(); a buffer taken from it keeps the pool
// alive, so images may outlive their producer.
class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
public:
    static constexpr std::size_t kAlignment = 64;

    // One buffer on loan. `release(cookie)` gives it back (QImage's cleanup
    // function signature); a loan that is never handed to an image must be
    // released by hand.
    struct Loan {
        unsigned char *data = nullptr;
        void (*release)(void *) = nullptr;
        void *cookie = nullptr;
    };

    // Keeps at most `kept` spare buffers of the current size.
    static std::shared_ptr<PixelBufferPool> create(std::size_t kept);
    PixelBufferPool(const PixelBufferPool &) = delete;
    PixelBufferPool &operator=(const PixelBufferPool &) = delete;
    ~PixelBufferPool();

    // A buffer of `bytes`, zeroed when new; a null `data` when memory ran out.
    // Asking for another size drops the spares of the old one.
    Loan take(std::size_t bytes);

    // Rows padded to the alignment, which the pixel converters prefer.
    static std::size_t alignedStride(std::size_t rowBytes);

private:
    explicit PixelBufferPool(std::size_t kept);
    struct Return;
    static void onReleased(void *cookie);
    void give(void *buffer, std::size_t bytes);

    const std::size_t m_kept;
    std::mutex m_mutex;
    std::size_t m_bytes = 0;
    std::vector<void *> m_spare;
};

} // namespace quil
