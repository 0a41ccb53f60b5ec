// A bound for a call that a fault could leave waiting for ever (an open or read of a FIFO, a read
// of an endless device): while a Deadline lives, a watcher thread waits for its end; once the
// time is up it runs `on_expiry` (again every tenth of a second until the Deadline ends), which
// frees the call, such as by opening the FIFO's other end. expired() tells the test it had to.
// The time is no measure of anything: a call that works ends long before it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class Deadline {
public:
    explicit Deadline(std::function<void()> on_expiry,
                      std::chrono::seconds limit = std::chrono::seconds(120))
        : on_expiry_(std::move(on_expiry)), watcher_([this, limit] { watch(limit); })
    {}
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool expired() const { return expired_; }

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (wake_.wait_for(hold, limit, [this] { return done_; }))
            return;
        expired_ = true;
        while (!done_) {
            hold.unlock();
            on_expiry_();
            hold.lock();
            wake_.wait_for(hold, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    std::function<void()> on_expiry_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> expired_{false};
    std::thread watcher_;  // last: started once everything it reads is made
};

// The other end of the FIFOs opened and closed at once: a reader waiting in open() goes on, and
// one waiting in read() meets the end of the data.
inline std::function<void()> release_fifos(std::vector<std::string> fifos)
{
    return [fifos = std::move(fifos)] {
        for (const std::string& f : fifos) {
            const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    };
}

// For a read that nothing can free (an endless device): the test program ends with a message
// rather than growing until the machine stops it.
inline std::function<void()> end_the_program(std::string what)
{
    return [what = std::move(what)] {
        std::fprintf(stderr, "Deadline passed: %s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    };
}
