/*
 * Lends out aligned pixel buffers and keeps returned ones for reuse, all spares being of one size.
 * A loan's cookie holds a shared pointer to the pool, so the pool outlives the buffers still on
 * loan. Asking for another size frees the spares, and loans of the old size are freed as they come
 * back.
 */
#include "QuilPlatform/PixelBufferPool.h"

#include <cstdlib>
#include <cstring>

namespace quil {

struct PixelBufferPool::Return {
    std::shared_ptr<PixelBufferPool> pool;
    void *buffer;
    std::size_t bytes;
};

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(std::size_t kept)
{
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(kept));
}

PixelBufferPool::PixelBufferPool(std::size_t kept) : m_kept(kept) {}

PixelBufferPool::~PixelBufferPool()
{
    for (void *buffer : m_spare)
        std::free(buffer);
}

std::size_t PixelBufferPool::alignedStride(std::size_t rowBytes)
{
    // Rounds up: were kAlignment 64, 100 would give (100 + 63) / 64 * 64 = 128, and 128 would stay
    // 128.
    return (rowBytes + kAlignment - 1) / kAlignment * kAlignment;
}

PixelBufferPool::Loan PixelBufferPool::take(std::size_t bytes)
{
    // aligned_alloc wants a multiple of the alignment.
    bytes = alignedStride(bytes);
    void *buffer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_bytes != bytes) {
            for (void *old : m_spare)
                std::free(old);
            m_spare.clear();
            m_bytes = bytes;
        }
        if (!m_spare.empty()) {
            buffer = m_spare.back();
            m_spare.pop_back();
        }
    }
    if (!buffer) {
        buffer = std::aligned_alloc(kAlignment, bytes);
        if (!buffer)
            return {};
        // Only a fresh buffer is zeroed; a reused one still holds its last user's bytes.
        std::memset(buffer, 0, bytes);
    }
    auto *back = new Return{shared_from_this(), buffer, bytes};
    return {static_cast<unsigned char *>(buffer), &PixelBufferPool::onReleased, back};
}

// Runs on whichever thread drops the last user of the buffer.
void PixelBufferPool::onReleased(void *cookie)
{
    std::unique_ptr<Return> back(static_cast<Return *>(cookie));
    back->pool->give(back->buffer, back->bytes);
}

void PixelBufferPool::give(void *buffer, std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // m_bytes may have changed while the buffer was out, so its size is compared again here.
        if (bytes == m_bytes && m_spare.size() < m_kept) {
            m_spare.push_back(buffer);
            return;
        }
    }
    std::free(buffer);
}

} // namespace quil
