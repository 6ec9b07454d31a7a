#include "verify/cQrDecodeQueue.h"

#include "verify/cQRImage.h"

#include <malloc.h>

#include <mutex>
#include <system_error>
#include <utility>

namespace {
int gQrDecodeThreads = 0;

// What a record and its place in the queue hold besides its stream and pixels: so that records with empty
// streams are bounded too.
const long long kCostPerRecord = 4096;
// What inflation holds while it runs: zlib's state and window, and the area where output past the pixels
// is dropped.
const long long kInflateCost = 128 * 1024;

// Most bytes a record holds at once while it decodes: its stream, the pixels it keeps, the reader's
// matrix of as many bytes again, and the inflation's own.
long long decodeCost(const cQRImage& image, const cBytes& stream) {
    return kCostPerRecord + image.name.strLen + image.label.strLen + stream.bytesLen + kInflateCost +
           2 * image.pixelsKept(stream.bytesLen);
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
}  // namespace

void setQrDecodeThreads(int count) { gQrDecodeThreads = count < 0 ? 0 : count; }

int qrDecodeThreads() {
    if (gQrDecodeThreads > 0) return gQrDecodeThreads;
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

cQrDecodeQueue::cQrDecodeQueue(HandBack handBack, int threads, long long budget)
    : receiver(std::move(handBack)), threadCount(threads > 0 ? threads : qrDecodeThreads()), budget(budget) {
    keepLargeBuffersMapped();
}

cQrDecodeQueue::~cQrDecodeQueue() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        waiting.clear();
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
    job.stream.reset();
    // Nothing reads a record's pixels after its decode; kept, the inflated images of a whole document
    // would stay in memory together, up to 20 times the size of their streams.
    job.image->pixels.clear();
}

void cQrDecodeQueue::add(std::unique_ptr<cQRImage> image, std::unique_ptr<cBytes> stream) {
    if (!image) return;
    std::unique_ptr<cJob> job(new cJob());
    job->image = std::move(image);
    job->stream = stream ? std::move(stream) : std::unique_ptr<cBytes>(new cBytes());
    job->cost = decodeCost(*job->image, *job->stream);
    // One worker more per record added, up to the count: a small document starts no idle threads.
    if (threadCount > 1 && static_cast<int>(workers.size()) < threadCount) startWorker();
    if (workers.empty()) {  // one thread asked for, or none could be started: decode here
        decodeJob(*job);
        handBack(std::move(job));
        return;
    }
    handBackHead(false);
    while (!queued.empty() && queuedCost + job->cost > budget) handBackHead(true);
    {
        std::lock_guard<std::mutex> guard(lock);
        queuedCost += job->cost;
        waiting.push_back(job.get());
        queued.push_back(std::move(job));
    }
    workReady.notify_one();
}

void cQrDecodeQueue::finish() {
    while (!queued.empty()) handBackHead(true);
}

void cQrDecodeQueue::startWorker() {
    try {
        workers.emplace_back(&cQrDecodeQueue::workerLoop, this);
    } catch (const std::system_error&) {
        // The workers started so far go on alone; with none, the queue decodes on the calling thread.
    }
}

void cQrDecodeQueue::workerLoop() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        workReady.wait(guard, [this] { return stopping || !waiting.empty(); });
        if (stopping) return;
        cJob* job = waiting.front();
        waiting.pop_front();
        guard.unlock();
        decodeJob(*job);
        guard.lock();
        job->done = true;
        jobDone.notify_all();
    }
}

void cQrDecodeQueue::handBackHead(bool wait) {
    for (;;) {
        std::unique_ptr<cJob> head;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (queued.empty()) return;
            if (wait) jobDone.wait(guard, [this] { return queued.front()->done; });
            if (!queued.front()->done) return;
            head = std::move(queued.front());
            queued.pop_front();
            queuedCost -= head->cost;
        }
        handBack(std::move(head));
        wait = false;
    }
}

void cQrDecodeQueue::handBack(std::unique_ptr<cJob> job) {
    if (job->failure) std::rethrow_exception(job->failure);
    writeQrReading(job->reading);
    receiver(job->image.release(), job->decoded);
}
