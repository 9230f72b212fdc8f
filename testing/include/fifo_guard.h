// A named pipe for tests of readers that must never wait on one, with a guard that lets a stuck
// reader go, so that such a test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A FIFO at a path, and a guard that frees a reader stuck on it: after a few seconds the guard
// opens the FIFO's writing end and closes it, so that a reader blocked in its open reads the
// end of the file and the test ends instead of hanging. Released() tells whether it had to.
class FifoGuard {
public:
    explicit FifoGuard(std::string path) : m_path(std::move(path)) {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0644), 0) << m_path;
        m_thread = std::thread([this] { Run(); });
    }
    ~FifoGuard() { Released(); }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Released() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_released;
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_done; })) return;
        while (!m_done) {
            lock.unlock();
            // Succeeds only while a reader has the FIFO open (or is waiting in its open).
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; });
        }
    }

    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
