#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace tilebeat {

// A fixed-size lock-free queue from one thread to one other: the main thread's commands to the audio
// thread, and the audio thread's events to the worker. Neither end allocates or waits.
template<typename Item, std::size_t capacity> class SingleProducerQueue {
public:
    // False when the queue is full.
    [[nodiscard]] bool push(const Item& item)
    {
        auto tail = m_tail.load(std::memory_order_relaxed);
        auto next = (tail + 1) % capacity;
        if (next == m_head.load(std::memory_order_acquire))
            return false;
        m_items[tail] = item;
        m_tail.store(next, std::memory_order_release);
        return true;
    }

    // Pushes every item or none, and the other end sees them all at once. False when they do not fit.
    [[nodiscard]] bool pushAll(const Item* items, std::size_t count)
    {
        auto tail = m_tail.load(std::memory_order_relaxed);
        auto head = m_head.load(std::memory_order_acquire);
        auto free = (head + capacity - tail - 1) % capacity;
        if (count > free)
            return false;
        for (std::size_t index = 0; index < count; ++index)
            m_items[(tail + index) % capacity] = items[index];
        m_tail.store((tail + count) % capacity, std::memory_order_release);
        return true;
    }

    // False when the queue is empty.
    bool pop(Item& item)
    {
        auto head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return false;
        item = m_items[head];
        m_head.store((head + 1) % capacity, std::memory_order_release);
        return true;
    }

private:
    std::array<Item, capacity> m_items {};
    std::atomic<std::size_t> m_head = 0;
    std::atomic<std::size_t> m_tail = 0;
};

} // namespace tilebeat
