/*
 * Runs one job at a time on a single reused thread. The owner and the thread hand jobs over
 * through flags under one mutex and one condition variable; busy is the owner's alone and takes no
 * lock.
 */
#include "arduino/workspace/ApartThread.h"

namespace studio::arduino {

ApartThread::~ApartThread()
{
    end();
    if (!thread.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        quitting = true;
    }
    changed.notify_all();
    thread.join();
}

void ApartThread::begin(Job next)
{
    // The previous job must have returned before stop is cleared below, or it could miss the
    // request.
    end();
    if (!thread.joinable())
        thread = std::thread([this] { run(); });
    stop.store(false, std::memory_order_release);
    {
        std::lock_guard lock(mutex);
        job = std::move(next);
        handed = true;
        done = false;
    }
    busy = true;
    changed.notify_all();
}

void ApartThread::end()
{
    if (!busy)
        return;
    stop.store(true, std::memory_order_release);
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return done; });
    busy = false;
}

void ApartThread::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return handed || quitting; });
        if (quitting)
            return;
        Job current = std::move(job);
        job = nullptr;
        handed = false;
        lock.unlock();
        current(stop);
        // Destroys the job's captures before done is set, so none outlive end.
        current = nullptr;
        lock.lock();
        done = true;
        changed.notify_all();
    }
}

} // namespace studio::arduino
