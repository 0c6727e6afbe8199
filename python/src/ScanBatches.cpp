// The pipeline's lock guards the queues and flags; a batch is touched by one thread at a time, handed
// from one to the next through the queues. The reader takes the run's lock (in ReadScans) and the
// pipeline's one after the other, never both at once, and a close watcher takes only the pipeline's.
//
// A fork waits for the readers: each finishes the batch it reads and holds until the fork is done, so
// that a child never finds a run's lock held by a reader it does not have (it reads that batch again).
#include "python/src/ScanBatches.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace msnav::python {
namespace {

using Batch = std::vector<ScanRead>;

void LayOutAll(Batch& reads) {
    for (ScanRead& read : reads)
        read.LayOut();
}

// The scans of the list from `from` on, as the read-ahead takes them: up to the first number no scan
// can have, where the reads end.
std::vector<int> NamedScans(const std::vector<long long>& scans, std::size_t from) {
    std::vector<int> named;
    named.reserve(scans.size() - std::min(from, scans.size()));
    for (std::size_t i = from; i < scans.size(); ++i) {
        if (scans[i] < std::numeric_limits<int>::min() || scans[i] > std::numeric_limits<int>::max())
            break;
        named.push_back((int)scans[i]);
    }
    return named;
}

} // namespace

struct ScanBatches::Pipeline {
    Pipeline(RunHandle& run, const std::vector<long long>& list, std::size_t size, std::size_t from)
        : handle(run), scans(list), batch(size), process(getpid()), nextRead(from) {
        ahead.scans = NamedScans(scans, from);
        static std::once_flag handlers;
        std::call_once(handlers, [] { pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild); });
        std::lock_guard<std::mutex> hold(LiveLock());
        Live().push_back(this);
    }
    // Only in the process that made it (a child made by fork leaves its parent's alone).
    ~Pipeline() {
        {
            std::lock_guard<std::mutex> hold(LiveLock());
            std::erase(Live(), this);
        }
        Stop(false);
        Join();
        handle.EndReadAhead(ahead);
    }

    // Waits for both threads to end (Stop first). On the thread that closes the run, or the one that
    // gives the iteration up: never both, for the close watcher is forgotten first.
    void Join() {
        for (std::thread* thread : {&reader, &layer})
            if (thread->joinable())
                thread->join();
    }

    bool Exhausted() const { return ended || nextRead >= scans.size(); }

    // The next batch through the engine; only the reader (or the caller, without threads) calls it.
    Batch ReadOne() {
        const std::size_t end = std::min(scans.size(), nextRead + batch);
        const std::vector<long long> part(scans.begin() + (std::ptrdiff_t)nextRead,
                                          scans.begin() + (std::ptrdiff_t)end);
        Batch reads = handle.ReadScans(part, kBatchBytes, &ahead);
        // A batch of large scans may end early (kBatchBytes): the next starts after its last scan.
        nextRead += reads.size();
        if (reads.empty() || reads.back().error)
            ended = true;
        return reads;
    }

    void Stop(bool runClosed) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stop = true;
            closed = closed || runClosed;
        }
        room.notify_all();
        work.notify_all();
        ready.notify_all();
    }

    // The reader's thread: batch after batch, while fewer than kAhead wait to be handed out.
    void Read() {
        pthread_setname_np(pthread_self(), "msnav-scan-read");
        try {
            while (!Exhausted()) {
                {
                    std::unique_lock<std::mutex> hold(mutex);
                    room.wait(hold, [&] { return stop || (pending < kAhead && !paused); });
                    if (stop)
                        break;
                    ++pending;
                    reading = true;
                }
                Batch reads;
                try {
                    reads = ReadOne();
                } catch (...) {
                    DoneReading();
                    throw;
                }
                {
                    std::lock_guard<std::mutex> hold(mutex);
                    read.push_back(std::move(reads));
                }
                DoneReading();
                work.notify_one();
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(mutex);
            error = std::current_exception();
        }
        // Nothing more is read: the workers need not decode the rest of the list.
        {
            std::unique_lock<std::mutex> hold(mutex);
            room.wait(hold, [&] { return !paused; });
            reading = true;
        }
        try {
            handle.EndReadAhead(ahead);
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> hold(mutex);
            readerDone = true;
        }
        DoneReading();
        work.notify_one();
    }

    // The reader holds the run's lock no more (a fork waiting for it may go on).
    void DoneReading() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            reading = false;
        }
        quiet.notify_all();
    }

    // The pipelines of this process, for the fork handlers.
    static std::mutex& LiveLock() {
        static auto* lock = new std::mutex();
        return *lock;
    }
    static std::vector<Pipeline*>& Live() {
        static auto* live = new std::vector<Pipeline*>();
        return *live;
    }
    // Before a fork: every reader is held between two batches (the list stays locked until after it).
    static void BeforeFork() {
        LiveLock().lock();
        for (Pipeline* p : Live()) {
            std::unique_lock<std::mutex> hold(p->mutex);
            p->paused = true;
            p->quiet.wait(hold, [&] { return !p->reading; });
        }
    }
    static void AfterForkInParent() {
        for (Pipeline* p : Live()) {
            {
                std::lock_guard<std::mutex> hold(p->mutex);
                p->paused = false;
            }
            p->room.notify_all();
        }
        LiveLock().unlock();
    }
    // In the child the pipelines are the parent's (left alone there, see LeaveParentsPipeline).
    static void AfterForkInChild() {
        Live().clear();
        LiveLock().unlock();
    }

    // The layer's thread: lays out what the reader read, and frees what the caller is done with.
    void LayOut() {
        pthread_setname_np(pthread_self(), "msnav-scan-lay");
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            work.wait(hold, [&] { return stop || readerDone || !read.empty() || !spent.empty(); });
            if (stop || !spent.empty()) {
                std::vector<Batch> freed = std::move(spent);
                spent.clear();
                std::deque<Batch> dropped, droppedReady;
                if (stop) { // an iterator given up, or its run closed: nothing more is handed out
                    dropped.swap(read);
                    droppedReady.swap(laidOut);
                }
                hold.unlock();
                freed.clear();
                dropped.clear();
                droppedReady.clear();
                hold.lock();
                if (stop)
                    break;
                continue;
            }
            if (read.empty())
                break; // the reader is done, and so is this
            Batch reads = std::move(read.front());
            read.pop_front();
            hold.unlock();
            LayOutAll(reads);
            hold.lock();
            laidOut.push_back(std::move(reads));
            ready.notify_one();
        }
        layerDone = true;
        ready.notify_all();
    }

    RunHandle& handle;
    const std::vector<long long>& scans;
    const std::size_t batch;
    const pid_t process; // the process whose threads these are
    bool threaded = false;
    std::uint64_t watch = 0; // the run's close watcher

    // The reader's own, or the caller's without threads.
    ReadAheadList ahead;
    std::size_t nextRead; // the first position no read was started for
    bool ended = false;   // a read failed: nothing after it is read

    std::mutex mutex;
    std::condition_variable room;  // the reader may read another batch
    std::condition_variable work;  // a batch to lay out or to free, or the reader done
    std::condition_variable ready; // a batch laid out, or the end
    std::condition_variable quiet; // the reader holds the run's lock no more
    std::deque<Batch> read;        // read, to be laid out
    std::deque<Batch> laidOut;     // to be handed out
    std::vector<Batch> spent;      // handed out and done with, to be freed
    std::size_t pending = 0;       // read or being read, not handed out
    bool readerDone = false, layerDone = false;
    bool reading = false;     // the reader is in a call on the run
    bool paused = false;      // a fork waits: the reader starts no call on the run
    bool stop = false;        // the threads end
    bool closed = false;      // because the run was closed
    std::exception_ptr error; // what the reader threw, after the batches before it

    std::thread reader, layer;
};

std::vector<ScanBatches::Pipeline*>& ScanBatches::LeftByFork() {
    static auto* left = new std::vector<Pipeline*>();
    return *left;
}

ScanBatches::ScanBatches(RunHandle& handle, std::vector<long long> scans, std::size_t batch)
    : m_handle(handle), m_scans(std::move(scans)), m_batch(std::max<std::size_t>(batch, 1)) {}

ScanBatches::~ScanBatches() {
    LeaveParentsPipeline();
    if (m_pipeline)
        m_handle.ForgetClose(m_pipeline->watch);
    m_pipeline.reset();
}

void ScanBatches::Start(std::size_t from) {
    m_pipeline = std::make_unique<Pipeline>(m_handle, m_scans, m_batch, from);
    Pipeline& p = *m_pipeline;
    try {
        p.reader = std::thread([&p] { p.Read(); });
        try {
            p.layer = std::thread([&p] { p.LayOut(); });
            p.threaded = true;
        } catch (const std::system_error&) {
            // The reader alone is no help: it ends, and the caller goes on from what it read.
            p.Stop(false);
            p.reader.join();
            p.stop = false;
        }
    } catch (const std::system_error&) {
        // No thread to be had: each batch is read when it is asked for.
    }
    // A run closed meanwhile ends the threads before its close returns, and what they held goes with
    // them. (One closed before this ends them too: the reader finds it closed.)
    p.watch = m_handle.WatchClose([&p] {
        p.Stop(true);
        p.Join();
    });
}

void ScanBatches::LeaveParentsPipeline() {
    if (!m_pipeline || m_pipeline->process == getpid())
        return;
    m_handle.ForgetClose(m_pipeline->watch);
    if (m_pipeline->threaded)
        LeftByFork().push_back(m_pipeline.release());
    else
        m_pipeline.reset(); // no thread of it is running
    // The batches read ahead there are read again here, from the first one not handed out.
}

std::vector<ScanRead> ScanBatches::Next(std::vector<ScanRead> spent) {
    LeaveParentsPipeline();
    if (!m_pipeline)
        Start(m_handedOut);
    Pipeline& p = *m_pipeline;
    Batch out;
    if (p.threaded) {
        std::exception_ptr error;
        bool closed = false;
        {
            std::unique_lock<std::mutex> hold(p.mutex);
            if (!spent.empty() && !p.layerDone && !p.stop) {
                p.spent.push_back(std::move(spent));
                p.work.notify_one();
            }
            p.ready.wait(hold, [&] { return p.stop || p.layerDone || !p.laidOut.empty(); });
            if (p.closed)
                closed = true;
            else if (!p.laidOut.empty()) {
                out = std::move(p.laidOut.front());
                p.laidOut.pop_front();
                --p.pending;
                p.room.notify_one();
            } else
                error = p.error;
        }
        if (closed)
            throw RunClosed(m_handle.Path());
        if (error)
            std::rethrow_exception(error);
    } else {
        spent.clear();
        if (p.error)
            std::rethrow_exception(p.error);
        // What a reader read before a layer could not be started, then the rest here.
        if (!p.read.empty()) {
            out = std::move(p.read.front());
            p.read.pop_front();
        } else if (!p.Exhausted()) {
            try {
                out = p.ReadOne();
            } catch (...) {
                p.error = std::current_exception();
                throw;
            }
        }
        LayOutAll(out);
    }
    m_handedOut += out.size();
    return out;
}

} // namespace msnav::python
