#include "verify/cQrDecodeQueue.h"

#include "verify/cQRImage.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

namespace {
int gQrDecodeThreads = 0;

// What a record and its place in the queue hold besides its stream and pixels: so that records with empty
// streams are bounded too.
const long long kCostPerRecord = 4096;
// What inflation holds while it runs: zlib's state and window, and the area where output past the pixels
// is dropped. Only records being decoded hold it, at most one per worker: it is set aside from the budget
// once for each worker instead of being counted for every record in the queue.
const long long kInflateCost = 128 * 1024;
// The work of a decode besides its pixels and stream, setting up inflation and the reader, in the unit
// of decodeWork: about what reading a few hundred pixels takes.
const long long kWorkPerRecord = 256;

// Most bytes a record holds at once while it decodes, inflation's own aside: its stream, the pixels it
// keeps and the reader's matrix of as many bytes again.
long long decodeCost(const cQRImage& image, const cBytes& stream) {
    return kCostPerRecord + image.name.strLen + image.label.strLen + stream.bytesLen +
           2 * image.pixelsKept(stream.bytesLen);
}

// What a finished record holds until it is handed back.
long long decodedCost(const cQRImage& image) {
    return kCostPerRecord + image.name.strLen + image.label.strLen + image.text.bytesLen;
}

// A measure of the time a decode takes, in pixels read: the reader's work grows with the pixels (some
// tens of nanoseconds each), inflation's with the stream (less per byte).
long long decodeWork(const cQRImage& image, const cBytes& stream) {
    return kWorkPerRecord + stream.bytesLen + image.pixelsKept(stream.bytesLen);
}

// Buffers of this size and above are mapped for each allocation and given back to the system when freed.
// Left to itself the allocator raises that threshold after the first such buffer is freed, and each
// worker thread's arena then keeps the large buffers its images used (pixels and the reader's matrix):
// decoded on several threads, large images would hold several times the queue's budget.
const int kMappedBufferSize = 1 << 20;

void keepLargeBuffersMapped() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kMappedBufferSize); });
}

// The CPUs this process may run on (its affinity mask), which may be fewer than the machine has.
int usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}
}  // namespace

void setQrDecodeThreads(int count) { gQrDecodeThreads = count < 0 ? 0 : count; }

int qrDecodeThreads() { return gQrDecodeThreads > 0 ? gQrDecodeThreads : usableCpus(); }

cQrDecodeQueue::cQrDecodeQueue(HandBack handBack, int threads, long long budget)
    : receiver(std::move(handBack)), threadCount(threads > 0 ? threads : qrDecodeThreads()), budget(budget) {
    keepLargeBuffersMapped();
    if (threadCount > 1) queuedCost = threadCount * kInflateCost;
}

cQrDecodeQueue::~cQrDecodeQueue() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        batches.clear();
    }
    workReady.notify_all();
    for (std::thread& worker : workers) worker.join();
}

void cQrDecodeQueue::decodeJob(cJob& job) {
    try {
        job.decoded = job.image->decodeQuietly(job.stream->bytesBuf, job.stream->bytesLen, job.reading);
    } catch (...) {
        job.failure = std::current_exception();
    }
    // Nothing reads a record's pixels after its decode; kept, the inflated images of a whole document
    // would stay in memory together, up to 20 times the size of their streams.
    job.image->pixels.clear();
}

void cQrDecodeQueue::add(std::unique_ptr<cQRImage> image, std::unique_ptr<cBytes> stream) {
    if (!image) return;
    std::unique_ptr<cJob> job(new cJob());
    job->image = std::move(image);
    job->stream = stream ? std::move(stream) : std::unique_ptr<cBytes>(new cBytes());
    if (threadCount <= 1 || !job->image->needsReading(job->stream->bytesBuf, job->stream->bytesLen)) {
        addHere(std::move(job));
        return;
    }
    long long work = decodeWork(*job->image, *job->stream);
    job->cost = decodeCost(*job->image, *job->stream);
    addToBatch(std::move(job), work);
}

// Decodes the record on the calling thread; it goes back at once unless records added before it wait.
void cQrDecodeQueue::addHere(std::unique_ptr<cJob> job) {
    decodeJob(*job);
    job->stream.reset();
    job->done = true;
    if (queued.empty()) {
        handBack(std::move(job));
        return;
    }
    job->cost = decodedCost(*job->image);
    enqueue(std::move(job));
}

void cQrDecodeQueue::addToBatch(std::unique_ptr<cJob> job, long long work) {
    cJob* added = job.get();
    enqueue(std::move(job));
    gathering.push_back(added);
    gatheringWork += work;
    if (gatheringWork >= kBatchWork) submitBatch();
}

// Puts the record at the tail of the queue once the queue has room for it: the finished records at the
// head go back first, then, while the records still queued are worth more than the budget allows, the
// head is waited for. A record worth more than the budget on its own still goes into an empty queue.
void cQrDecodeQueue::enqueue(std::unique_ptr<cJob> job) {
    handBackHead(false);
    while (!queued.empty() && queuedCost + job->cost > budget) {
        submitBatch();  // the head may be in the batch being gathered
        handBackHead(true);
    }
    queuedCost += job->cost;
    peakQueuedCost = std::max(peakQueuedCost, queuedCost);
    queued.push_back(std::move(job));
}

void cQrDecodeQueue::finish() {
    submitBatch();
    while (!queued.empty()) handBackHead(true);
}

void cQrDecodeQueue::submitBatch() {
    if (gathering.empty()) return;
    cBatch batch;
    batch.swap(gathering);
    gatheringWork = 0;
    bool moreWorkers;
    {
        std::lock_guard<std::mutex> guard(lock);
        batches.push_back(std::move(batch));
        moreWorkers = static_cast<int>(batches.size()) > idleWorkers;
    }
    if (moreWorkers && static_cast<int>(workers.size()) < threadCount) startWorker();
    if (!workers.empty()) {
        workReady.notify_one();
        return;
    }
    // No worker could be started: the batch decodes here.
    {
        std::lock_guard<std::mutex> guard(lock);
        batch = std::move(batches.front());
        batches.pop_front();
    }
    for (cJob* job : batch) {
        decodeJob(*job);
        job->done.store(true, std::memory_order_release);
    }
}

void cQrDecodeQueue::startWorker() {
    try {
        workers.emplace_back(&cQrDecodeQueue::workerLoop, this);
    } catch (const std::system_error&) {
        // The workers started so far go on alone; with none, the queue decodes on the calling thread.
    }
}

// Each worker takes a whole batch, decodes its records one after the other and takes the lock again only
// when the batch is done, so that the calling thread's lock is rarely contended.
void cQrDecodeQueue::workerLoop() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        idleWorkers++;
        workReady.wait(guard, [this] { return stopping || !batches.empty(); });
        idleWorkers--;
        if (stopping) return;
        cBatch batch = std::move(batches.front());
        batches.pop_front();
        guard.unlock();
        for (cJob* job : batch) {
            decodeJob(*job);
            job->done.store(true, std::memory_order_release);
        }
        guard.lock();
        // The calling thread may already have handed back (and freed) records of this batch; it checks
        // again whether the record it waits for is done.
        if (awaiting) headDone.notify_one();
    }
}

void cQrDecodeQueue::handBackHead(bool wait) {
    while (!queued.empty()) {
        cJob* head = queued.front().get();
        if (!head->done.load(std::memory_order_acquire)) {
            if (!wait) return;
            std::unique_lock<std::mutex> guard(lock);
            awaiting = true;
            headDone.wait(guard, [head] { return head->done.load(std::memory_order_acquire); });
            awaiting = false;
        }
        std::unique_ptr<cJob> job = std::move(queued.front());
        queued.pop_front();
        queuedCost -= job->cost;
        handBack(std::move(job));
        wait = false;
    }
}

void cQrDecodeQueue::handBack(std::unique_ptr<cJob> job) {
    // The stream is released here, on the thread that allocated it: freed on a worker, every record would
    // take the lock of the calling thread's allocator arena while that thread allocates the next ones.
    job->stream.reset();
    if (job->failure) std::rethrow_exception(job->failure);
    writeQrReading(job->reading);
    receiver(job->image.release(), job->decoded);
}
