#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sonotouch {

/// The output thread: formats and writes what the main thread hands it (trace rows, audio,
/// the scene dump), in the order handed, so the frames never wait for the disk.
/// Main thread: Submit, Wait, failure. Output thread: the tasks, which must not throw; one
/// that does is kept as an internal error and the tasks after it still run.
/// Submit blocks while kMaxPending tasks wait, so memory stays bounded when the disk is slow.
/// The idle output thread is woken once `wakeAt` tasks wait (or Submit or Wait waits for it):
/// each wake-up costs both threads a few microseconds, about what formatting a task costs, but
/// tasks that wait are what a killed process loses.
class OutputWorker {
public:
    explicit OutputWorker(std::size_t wakeAt = 1);
    /// Runs what is still queued, then ends the thread.
    ~OutputWorker();
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;

    void Submit(std::function<void()> task);
    /// Returns once every task handed so far has run.
    void Wait();
    /// The first task that threw, as "what it threw"; empty when none did. After Wait.
    std::string failure();

    static constexpr std::size_t kMaxPending = 8;

private:
    void Run();

    std::mutex m_mutex;
    // Each side is woken only when it sleeps: the output thread by Submit (from m_wakeAt tasks)
    // or by a Submit or Wait about to sleep while it is idle, Submit and Wait by the output
    // thread while one of them waits.
    std::condition_variable m_work; // the output thread waits for tasks
    std::condition_variable m_room; // Submit waits for a free slot, Wait for the end
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_wakeAt;
    bool m_busy = false;
    bool m_idle = false; // the output thread sleeps on m_work
    int m_waiting = 0;   // callers sleeping on m_room
    bool m_stop = false;
    std::string m_failure;
    std::thread m_thread;
};

} // namespace sonotouch
