#include "runtime/output/OutputWorker.h"

#include <exception>

namespace sonotouch {

OutputWorker::OutputWorker() : m_thread([this] { Run(); }) {}

OutputWorker::~OutputWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void OutputWorker::Submit(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_tasks.size() < kMaxPending; });
    m_tasks.push_back(std::move(task));
    lock.unlock();
    m_changed.notify_all();
}

void OutputWorker::Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_tasks.empty() && !m_busy; });
}

std::string OutputWorker::failure() {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void OutputWorker::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_tasks.empty() || m_stop; });
        if (m_tasks.empty()) return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        m_changed.notify_all(); // a slot came free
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
        m_changed.notify_all();
    }
}

} // namespace sonotouch
