#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sonotouch {

/// A fixed ring of preallocated slots that two threads pass around in three stages:
/// the owner fills a slot and publishes it, the worker processes it, and the owner takes it
/// back once processed. Each counter has exactly one writer, so no lock is needed; the
/// counters wrap by unsigned arithmetic and are 32 bits wide so threads can wait on them.
/// Owner thread: TryAcquire, Publish, Finished, Recycle. Worker thread: Pending, Processed.
template <class T>
class SpscRing {
public:
    explicit SpscRing(std::uint32_t capacity) : m_slots(capacity) {
        if (capacity == 0) throw std::logic_error("SpscRing(): capacity must be positive");
    }

    std::uint32_t capacity() const { return static_cast<std::uint32_t>(m_slots.size()); }

    /// A free slot for the owner to fill, or nullptr while every slot is in flight.
    T* TryAcquire() {
        const std::uint32_t published = m_published.load(std::memory_order_relaxed);
        if (published - m_recycled.load(std::memory_order_relaxed) >= capacity()) return nullptr;
        return &m_slots[published % capacity()];
    }
    /// Hands the slot from TryAcquire to the worker.
    void Publish() { Bump(m_published, std::memory_order_release); }

    /// The oldest published slot the worker has not processed, or nullptr.
    T* Pending() {
        const std::uint32_t processed = m_processed.load(std::memory_order_relaxed);
        if (m_published.load(std::memory_order_acquire) == processed) return nullptr;
        return &m_slots[processed % capacity()];
    }
    /// The worker is done with the slot from Pending.
    void Processed() {
        Bump(m_processed, std::memory_order_release);
        m_processed.notify_all();
    }

    /// The oldest processed slot the owner has not taken back, or nullptr.
    T* Finished() {
        const std::uint32_t recycled = m_recycled.load(std::memory_order_relaxed);
        if (m_processed.load(std::memory_order_acquire) == recycled) return nullptr;
        return &m_slots[recycled % capacity()];
    }
    /// The owner is done with the slot from Finished; it may be acquired again.
    void Recycle() { Bump(m_recycled, std::memory_order_relaxed); }

    /// True when every published slot has been taken back.
    bool Empty() const {
        return m_published.load(std::memory_order_relaxed) == m_recycled.load(std::memory_order_relaxed);
    }

    /// Counters to wait on (std::atomic::wait) for the other side's progress.
    const std::atomic<std::uint32_t>& processedCounter() const { return m_processed; }

    /// Owner only, while the worker is idle or gone: every slot, to clear.
    std::vector<T>& slots() { return m_slots; }

private:
    /// Adds one to a counter only its caller writes: a plain store does, where a locked add
    /// would wait for every store before it (a block's samples) to leave the core.
    static void Bump(std::atomic<std::uint32_t>& counter, std::memory_order order) {
        counter.store(counter.load(std::memory_order_relaxed) + 1, order);
    }

    // Each counter on a cache line of its own: the owner bumps two of them every slot, the
    // worker the third, and on one shared line every bump stalled the other thread.
    static constexpr std::size_t kLine = 64;
    std::vector<T> m_slots;
    alignas(kLine) std::atomic<std::uint32_t> m_published{0}; // written by the owner
    alignas(kLine) std::atomic<std::uint32_t> m_processed{0}; // written by the worker
    alignas(kLine) std::atomic<std::uint32_t> m_recycled{0};  // written by the owner
};

} // namespace sonotouch
