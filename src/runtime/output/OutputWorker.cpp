/*
 * Runs queued tasks one at a time on a thread of its own. Submit and Wait on the caller's side and
 * Run on the thread's side meet in the task queue and a few flags, which they read and change
 * under one mutex; a task itself runs with the mutex released. The destructor sets the stop flag
 * and joins, and Run returns only when the queue is empty, so tasks left over still run.
 */
#include "runtime/output/OutputWorker.h"

#include <algorithm>
#include <exception>

namespace sonotouch {

OutputWorker::OutputWorker(std::size_t wakeAt) : m_wakeAt(std::clamp<std::size_t>(wakeAt, 1, kMaxPending)), m_thread([this] { Run(); }) {}

OutputWorker::~OutputWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_one();
    m_thread.join();
}

void OutputWorker::Submit(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    if (m_tasks.size() >= kMaxPending) {
        ++m_waiting;
        if (m_idle) m_work.notify_one();
        m_room.wait(lock, [&] { return m_tasks.size() < kMaxPending; });
        --m_waiting;
    }
    m_tasks.push_back(std::move(task));
    const bool wake = m_idle && m_tasks.size() >= m_wakeAt;
    lock.unlock();
    if (wake) m_work.notify_one();
}

void OutputWorker::Wait() {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    // A queue shorter than m_wakeAt has woken nobody yet, so without this call two tasks under a
    // wakeAt of 4 would leave both threads asleep.
    if (m_idle && !m_tasks.empty()) m_work.notify_one();
    m_room.wait(lock, [&] { return m_tasks.empty() && !m_busy; });
    --m_waiting;
}

std::string OutputWorker::failure() {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void OutputWorker::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_tasks.empty() && !m_stop) {
            m_idle = true;
            m_work.wait(lock, [&] { return !m_tasks.empty() || m_stop; });
            m_idle = false;
        }
        if (m_tasks.empty()) return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Set under the lock that also takes the task out; otherwise Wait could see an empty queue
        // while this task still has to run.
        m_busy = true;
        const bool roomWanted = m_waiting > 0;
        lock.unlock();
        if (roomWanted) m_room.notify_all(); // a slot came free
        std::string failed;
        try {
            task();
        } catch (const std::exception& e) {
            failed = e.what();
        } catch (...) {
            failed = "an unknown exception";
        }
        task = nullptr; // what it held goes now, outside the lock
        lock.lock();
        if (!failed.empty() && m_failure.empty()) m_failure = "output thread: " + failed;
        m_busy = false;
        if (m_waiting > 0) m_room.notify_all();
    }
}

} // namespace sonotouch
