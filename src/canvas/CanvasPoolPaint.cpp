// Painting on the global thread pool: a layer on one pool thread, work in
// parts side by side, and parts that wait for others on up to N threads.

#include "canvas/CanvasInternal.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace studio::canvasinternal {

// Copies the region's pixels of one picture into another of its size and format.
void copyRegion(QImage &to, const QImage &from, const QRegion &region)
{
    const int bytes = from.depth() / 8;
    for (const QRect &r : region) {
        const QRect c = r & from.rect();
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::memcpy(to.scanLine(y) + c.left() * bytes, from.constScanLine(y) + c.left() * bytes,
                        size_t(c.width()) * bytes);
    }
}

PartPaint::PartPaint(QImage &image, const QRect &part)
    : m_image(image)
{
    // Two pixels hold the lighter edge; the pixels kept reach one further,
    // for pictures whose pixels are not whole logical ones.
    constexpr int margin = 2;
    const qreal ratio = image.devicePixelRatio();
    const QRect logical = QRect(QPoint(0, 0), (QSizeF(image.size()) / ratio).toSize());
    m_clip = part.adjusted(-margin, -margin, margin, margin);
    m_touched = part.adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1) & logical;
    const auto device = [ratio](const QRect &r) {
        return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
    };
    const QRect inner =
        ratio == 1 ? part : QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toRect();
    for (const QRect &r : QRegion(device(m_touched) & image.rect()).subtracted(QRegion(inner)))
        m_kept.emplace_back(r, image.copy(r));
}

void PartPaint::restore()
{
    const int bytes = m_image.depth() / 8;
    for (const auto &[r, pixels] : m_kept) {
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(m_image.scanLine(r.top() + y) + qsizetype(r.left()) * bytes, pixels.constScanLine(y),
                        size_t(r.width()) * bytes);
    }
    m_kept.clear();
}

// Qt's raster engine hands every large fill out to the global thread pool
// in pieces and waits for them; at field sizes the hand-over costs more than
// the fill. On one of the pool's own threads the fills run in one piece, so
// a layer is painted there whole while the caller waits (as it waited for
// the pieces: the paint depends on the pool no more than before).
// `meanwhile` runs on the calling thread while the pool paints; the two must
// touch no pixel in common.
void paintOnPoolThread(const std::function<void()> &paint, const std::function<void()> &meanwhile)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        if (meanwhile)
            meanwhile();
        return;
    }
    QSemaphore done;
    pool->start(
        [&] {
            paint();
            done.release();
        },
        std::numeric_limits<int>::max());
    if (meanwhile)
        meanwhile();
    done.acquire();
}

// Runs parts 0..count-1 of work that paints nothing on the calling thread and
// up to threads - 1 pool threads at once. The caller takes parts too, so a
// pool thread that starts late finds none left and costs the caller nothing.
void runSideBySide(int count, int threads, const std::function<void(int)> &part)
{
    struct Shared
    {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
    };
    const auto shared = std::make_shared<Shared>();
    // A pool thread runs a part only while the caller waits for it.
    const auto work = [shared, count, &part] {
        int mine = 0;
        for (int i = shared->next.fetch_add(1); i < count; i = shared->next.fetch_add(1)) {
            part(i);
            ++mine;
        }
        if (mine > 0 && shared->done.fetch_add(mine) + mine == count)
            shared->done.notify_all();
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool->contains(QThread::currentThread())) {
        for (int t = 1; t < std::min(threads, count); ++t) {
            if (!pool->tryStart(work))
                break;
        }
    }
    work();
    for (int d = shared->done.load(); d < count; d = shared->done.load())
        shared->done.wait(d);
}

namespace {

// The parts shared by the pool threads: a heap of the ready parts, the
// earliest on top; `finished` is released once the last thread is out.
struct PartQueue
{
    PartQueue(std::vector<PaintPart> &list, int threads)
        : parts(list)
        , left(int(list.size()))
        , working(threads)
    {
        for (int i = 0; i < left; ++i) {
            if (parts[size_t(i)].waits == 0)
                ready.push_back(i);
        }
        std::make_heap(ready.begin(), ready.end(), std::greater<>());
    }

    // A pool thread: runs ready parts until none is left.
    void work()
    {
        QMutexLocker locked(&lock);
        while (left > 0) {
            if (ready.empty()) {
                changed.wait(&lock);
                continue;
            }
            std::pop_heap(ready.begin(), ready.end(), std::greater<>());
            const int i = ready.back();
            ready.pop_back();
            locked.unlock();
            parts[size_t(i)].run();
            locked.relock();
            partDone(i);
        }
        // The caller may return as soon as the last thread is out: nothing
        // here is touched after that.
        const bool lastOut = --working == 0;
        locked.unlock();
        if (lastOut)
            finished.release();
    }

    // A thread the pool could not give.
    void leave()
    {
        lock.lock();
        const bool lastOut = --working == 0;
        lock.unlock();
        if (lastOut)
            finished.release();
    }

    std::vector<PaintPart> &parts;
    QMutex lock;
    QWaitCondition changed;
    std::vector<int> ready;
    int left;
    int working;
    QSemaphore finished;

private:
    // Under the lock: the parts that waited for part i only now become ready;
    // wakes a waiting thread for each beyond the one this thread takes next.
    void partDone(int i)
    {
        --left;
        int woken = 0;
        for (int next : parts[size_t(i)].then) {
            if (--parts[size_t(next)].waits == 0) {
                ready.push_back(next);
                std::push_heap(ready.begin(), ready.end(), std::greater<>());
                ++woken;
            }
        }
        if (left == 0)
            changed.wakeAll();
        else
            for (; woken > 1; --woken)
                changed.wakeOne();
    }
};

} // namespace

void paintOnPoolThreads(int threads, std::vector<PaintPart> &parts, const std::function<void()> &meanwhile)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = int(parts.size());
    threads = std::clamp(std::min(threads, count), 1, std::max(1, pool->maxThreadCount()));
    if (threads == 1 || pool->contains(QThread::currentThread())) {
        paintOnPoolThread(
            [&] {
                for (PaintPart &part : parts)
                    part.run();
            },
            meanwhile);
        return;
    }
    PartQueue queue(parts, threads);
    const auto work = [&queue] { queue.work(); };
    pool->start(work, std::numeric_limits<int>::max());
    // A thread the pool cannot give now is not waited for: the others take
    // its parts.
    for (int t = 1; t < threads; ++t) {
        if (!pool->tryStart(work))
            queue.leave();
    }
    if (meanwhile)
        meanwhile();
    queue.finished.acquire();
}

} // namespace studio::canvasinternal
