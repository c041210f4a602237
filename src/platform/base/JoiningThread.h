#pragma once

#include <thread>
#include <utility>
#include <version>

namespace sonotouch {

#if defined(__cpp_lib_jthread)
using JoiningThread = std::jthread;
#else
/// std::jthread where the standard library lacks it (the wasm toolchain's libc++): a thread
/// joined when it is destroyed or assigned over. No stop token: nothing of ours asks one.
class JoiningThread {
public:
    JoiningThread() noexcept = default;
    template <class F>
    explicit JoiningThread(F&& f) : m_thread(std::forward<F>(f)) {}
    JoiningThread(JoiningThread&&) noexcept = default;
    JoiningThread& operator=(JoiningThread&& other) noexcept {
        if (m_thread.joinable()) m_thread.join();
        m_thread = std::move(other.m_thread);
        return *this;
    }
    ~JoiningThread() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool joinable() const noexcept { return m_thread.joinable(); }
    void join() { m_thread.join(); }

private:
    std::thread m_thread;
};
#endif

} // namespace sonotouch
