#include "verify/cQrDecodeQueue.h"

#include "verify/cQRImage.h"

#include "util/usableCpus.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

namespace {
int gQrDecodeThreads = 0;

// What a record and its place in the queue hold besides its stream and pixels: so that records with empty
// streams are bounded too.
const long long kCostPerRecord = 4096;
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

// The counts of the queues destroyed so far.
std::atomic<long long> gBatchesHandedOff{0};
std::atomic<long long> gRecordsHandedOff{0};
std::atomic<long long> gRecordsDecodedHere{0};
}  // namespace

void setQrDecodeThreads(int count) { gQrDecodeThreads = count < 0 ? 0 : count; }

// The CPUs this process may run on (its affinity mask), which may be fewer than the machine has.
int qrDecodeThreads() { return gQrDecodeThreads > 0 ? gQrDecodeThreads : usableCpus(); }

int cQrDecodeQueue::mostWorkers(long long budget) {
    long long most = budget / 4 / kInflateReserve;
    return most > INT32_MAX ? INT32_MAX : static_cast<int>(most);
}

cQrDecodeQueue::cQrDecodeQueue(HandBack handBack, int threads, long long budget)
    : receiver(std::move(handBack)), threadCount(threads > 0 ? threads : qrDecodeThreads()), budget(budget) {
    keepLargeBuffersMapped();
    // With fewer than two workers allowed, the records decode on the calling thread.
    threadCount = std::min(threadCount, mostWorkers(budget));
    if (threadCount > 1)
        queuedCost = threadCount * kInflateReserve;
    else
        threadCount = 1;
}

cQrDecodeQueue::~cQrDecodeQueue() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        batches.clear();
    }
    workReady.notify_all();
    for (std::thread& worker : workers) worker.join();
    gBatchesHandedOff += counted.batchesHandedOff;
    gRecordsHandedOff += counted.recordsHandedOff;
    gRecordsDecodedHere += counted.recordsDecodedHere;
}

cQrDecodeQueue::cCounts cQrDecodeQueue::processCounts() {
    cCounts counts;
    counts.batchesHandedOff = gBatchesHandedOff;
    counts.recordsHandedOff = gRecordsHandedOff;
    counts.recordsDecodedHere = gRecordsDecodedHere;
    return counts;
}

int cQrDecodeQueue::workersIdle() {
    std::lock_guard<std::mutex> guard(lock);
    return idleWorkers;
}

void cQrDecodeQueue::decodeJob(cJob& job) {
    try {
        if (job.inflated)
            job.decoded = job.image->readInflated(job.reading);
        else
            job.decoded = job.image->decodeQuietly(job.stream->bytesBuf, job.stream->bytesLen, job.reading);
    } catch (...) {
        job.failure = std::current_exception();
    }
    releasePixels(job);
}

bool cQrDecodeQueue::decodeIfLight(cJob& job) {
    try {
        cQRImage::cLightStep step = job.image->decodeIfLight(job.stream->bytesBuf, job.stream->bytesLen, kTrialBytes,
                                                             kTrialBytes, job.reading, job.decoded);
        if (step != cQRImage::cLightStep::finished) {
            job.inflated = step == cQRImage::cLightStep::inflated;
            return false;
        }
    } catch (...) {
        job.failure = std::current_exception();
    }
    releasePixels(job);
    return true;
}

// Nothing reads a record's pixels after its decode; kept, the inflated images of a whole document would
// stay in memory together, up to 20 times the size of their streams.
void cQrDecodeQueue::releasePixels(cJob& job) { job.image->pixels.clear(); }

void cQrDecodeQueue::add(std::unique_ptr<cQRImage> image, std::unique_ptr<cBytes> stream) {
    if (!image) return;
    std::unique_ptr<cJob> job(new cJob());
    job->image = std::move(image);
    job->stream = stream ? std::move(stream) : std::unique_ptr<cBytes>(new cBytes());
    if (threadCount <= 1) {
        decodeJob(*job);
    } else if (!decodeIfLight(*job)) {
        long long work = decodeWork(*job->image, *job->stream);
        job->cost = decodeCost(*job->image, *job->stream);
        addToBatch(std::move(job), work);
        return;
    }
    addDecoded(std::move(job));
}

void cQrDecodeQueue::addDecoded(std::unique_ptr<cJob> job) {
    counted.recordsDecodedHere++;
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
    const long long records = static_cast<long long>(batch.size());
    bool moreWorkers;
    {
        std::lock_guard<std::mutex> guard(lock);
        batches.push_back(std::move(batch));
        moreWorkers = static_cast<int>(batches.size()) > idleWorkers;
    }
    if (moreWorkers && static_cast<int>(workers.size()) < threadCount) startWorker();
    if (!workers.empty()) {
        counted.batchesHandedOff++;
        counted.recordsHandedOff += records;
        workReady.notify_one();
        return;
    }
    // No worker could be started: the batch decodes here.
    {
        std::lock_guard<std::mutex> guard(lock);
        batch = std::move(batches.front());
        batches.pop_front();
    }
    counted.recordsDecodedHere += static_cast<long long>(batch.size());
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
