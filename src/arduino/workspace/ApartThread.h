// A thread of its own for work its owner's thread hands over for a stretch
// and takes back: begin hands a job over and returns at once; end tells the
// job to stop and waits until it has returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace studio::arduino {

class ApartThread
{
public:
    using Job = std::function<void(const std::atomic<bool> &stop)>;

    ApartThread() = default;
    ApartThread(const ApartThread &) = delete;
    ApartThread &operator=(const ApartThread &) = delete;
    ~ApartThread();

    // The thread starts with the first job. What the owner wrote before is
    // seen by the job; what the job wrote is seen by the owner after end.
    void begin(Job job);
    void end();
    bool isBusy() const { return busy; }

private:
    void run();

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    Job job;
    bool handed = false; // a job waits for the thread
    bool done = true;    // the last job returned
    bool quitting = false;
    bool busy = false; // the owner's view: between begin and end
    std::atomic<bool> stop{false};
};

} // namespace studio::arduino
