/*
 * Runs child processes and reports how each ended. ChildPool::Run loops over four steps: fill free
 * slots through Spawn, reap children that ended, enforce deadlines, then sleep briefly unless
 * something was reaped. Each pooled child leads its own process group, so one signal also reaches
 * the processes it started that stay in that group. RunAndCapture stands apart: it blocks on a
 * single command and collects its standard output, with no group, deadline or stop flag.
 */
#include "study/ChildPool.h"

#include "runtime/output/OutputError.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

namespace sonotouch {

namespace {

using Clock = std::chrono::steady_clock;

// Time between SIGTERM and SIGKILL, for stopped and timed-out children alike: a job with a 60 s
// timeout gets SIGKILL after about 70 s if it is still there.
constexpr auto kKillAfter = std::chrono::seconds(10);

// One occupied slot of the pool. `job` indexes both the job list and the outcomes, and the two
// flags are copied into the outcome when the child is reaped.
struct Running {
    std::size_t job = 0;
    pid_t pid = -1;
    Clock::time_point start;
    Clock::time_point deadline;
    std::optional<Clock::time_point> killAt; // SIGTERM sent: SIGKILL then
    bool timedOut = false;
    bool stopped = false;
};

/// Forks and execs; between the two only async-signal-safe calls.
pid_t Spawn(const std::string& program, const ChildJob& job) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(job.logPath).parent_path(), ec);
    if (ec) throw OutputError(job.logPath + ": cannot create its folder: " + ec.message());
    // The log descriptor itself closes on exec; the copies dup2 makes for stdout and stderr do not
    // carry that flag and stay open in the program.
    const int log = ::open(job.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) throw OutputError(job.logPath + ": cannot write: " + std::strerror(errno));
    // Built before the fork, since allocating in the child could wait forever on a lock another
    // thread held. `args` points into these strings, so `argv` must not change afterwards.
    std::vector<std::string> argv{"sonotouch"};
    argv.insert(argv.end(), job.args.begin(), job.args.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(log);
        throw OutputError(std::string("cannot start a run: ") + std::strerror(error));
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127); // the study died before the line above
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        // The study's handlers and blocked signals are not the run's.
        struct sigaction def {};
        // Exec resets handlers but keeps ignored signals ignored, so the default is set
        // explicitly.
        def.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &def, nullptr);
        ::sigaction(SIGTERM, &def, nullptr);
        // The signal mask survives exec, and Run forks with SIGCHLD blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), args.data());
        // Plain write of a static text, as stdio is not async-signal-safe; the size less one drops
        // the terminating zero.
        static const char kFailed[] = "sonotouch: cannot start the run's program\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also here: whichever runs first, the group exists before a kill
    ::close(log);
    return pid;
}

} // namespace

// Asks the kernel for the running binary, so the result depends on neither argv[0] nor the working
// folder.
std::string OwnExecutable() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("OwnExecutable(): /proc/self/exe: " + ec.message());
    return p.string();
}

// `argv` must hold at least the program, which is looked up on PATH. The code is -1 when the pipe
// or fork fails or a signal ended the child, and 127 when exec fails; stderr stays the caller's.
std::pair<int, std::string> RunAndCapture(const std::vector<std::string>& argv) {
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, ""};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {-1, ""};
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Read to the end before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang. The end of file comes only because the parent's write end is
    // closed.
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// On Linux 15 gives "SIGTERM"; a number without an abbreviation, such as 200, gives "signal 200".
std::string SignalText(int signal) {
    if (const char* abbrev = sigabbrev_np(signal)) return std::string("SIG") + abbrev;
    return "signal " + std::to_string(signal);
}

// Outcomes stand at their job's index, whatever order the children end in. The callbacks run on
// the calling thread, inside the loop, so a slow one delays reaping and deadlines.
std::vector<ChildOutcome> ChildPool::Run(const std::vector<ChildJob>& jobs, const std::atomic<int>* stop) {
    // With no slot, no job would ever start and the loop would not end.
    if (m_parallel < 1) throw std::logic_error("ChildPool::Run(): no parallel slot");
    std::vector<ChildOutcome> out(jobs.size());
    // A child's end wakes the loop at once: SIGCHLD stays blocked and is waited for, with a
    // short timeout for the deadlines, the stop flag and the progress.
    sigset_t childSignal, before;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &childSignal, &before);
    // Restores the caller's signal mask on every way out, exceptions included.
    struct Unblock {
        sigset_t mask;
        ~Unblock() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } unblock{before};
    std::vector<Running> running;
    std::size_t next = 0, finished = 0;
    bool stopping = false;
    auto lastTick = Clock::now();
    while (next < jobs.size() || !running.empty()) {
        // Acts once: `stopping` stays set, so later rounds do not push `killAt` further away.
        if (!stopping && stop != nullptr && stop->load(std::memory_order_relaxed) != 0) {
            stopping = true;
            for (Running& r : running) {
                r.stopped = true;
                ::kill(-r.pid, SIGTERM);
                r.killAt = Clock::now() + kKillAfter;
            }
        }
        while (!stopping && next < jobs.size() && running.size() < static_cast<std::size_t>(m_parallel)) {
            Running r;
            r.job = next;
            r.start = Clock::now();
            r.deadline = r.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(jobs[next].timeout));
            r.pid = Spawn(m_program, jobs[next]);
            running.push_back(r);
            if (started) started(next);
            ++next;
        }
        // Moving `next` to the end lets the outer loop finish once the running children are
        // reaped.
        if (stopping && next < jobs.size()) {
            for (; next < jobs.size(); ++next) out[next].notStarted = true;
        }

        // Reap whatever ended.
        bool reaped = false;
        // The index advances only when nothing is erased, since erasing moves the next child into
        // this place.
        for (std::size_t i = 0; i < running.size();) {
            siginfo_t info{};
            // WNOWAIT leaves the zombie in place, so its id cannot be reused before the group is
            // killed below. When the child still runs, WNOHANG also returns 0 but leaves si_pid at
            // zero, hence the second check.
            if (::waitid(P_PID, static_cast<id_t>(running[i].pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != running[i].pid) {
                ++i;
                continue;
            }
            const Running r = running[i];
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            // Whatever the run started goes with it; the zombie still holds the group's id.
            ::kill(-r.pid, SIGKILL);
            int status = 0;
            ::waitpid(r.pid, &status, 0);
            ChildOutcome& o = out[r.job];
            o.seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
            o.timedOut = r.timedOut;
            o.stopped = r.stopped;
            if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
            ++finished;
            reaped = true;
            if (done) done(r.job, o);
        }

        const auto now = Clock::now();
        for (Running& r : running) {
            // An empty `killAt` means no SIGTERM went out yet, so a child already being stopped is
            // not marked as timed out too.
            if (!r.killAt && now >= r.deadline) {
                r.timedOut = true;
                ::kill(-r.pid, SIGTERM);
                r.killAt = now + kKillAfter;
            } else if (r.killAt && now >= *r.killAt) {
                ::kill(-r.pid, SIGKILL);
            }
        }
        if (tick && now - lastTick >= std::chrono::milliseconds(200)) {
            tick(running.size(), finished);
            lastTick = now;
        }
        // After a reap the loop goes round at once to fill the freed slot.
        if (!reaped && !running.empty()) {
            // 20 ms, which bounds how long a stop request or a passed deadline goes unnoticed
            // while no child ends.
            const timespec wait{0, 20'000'000};
            sigtimedwait(&childSignal, nullptr, &wait);
        }
    }
    // Reports the final count even when the last child ended within 200 ms of the previous tick.
    if (tick) tick(0, finished);
    return out;
}

} // namespace sonotouch
