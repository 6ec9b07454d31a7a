// cQrDecodeQueue: decodes the QR images of a document on worker threads while the object walk goes on,
// and hands the records back on the calling thread in the order they were added, each after writing
// its reader's output. So the output, the image list and everything built from it come out as if the
// images had been decoded one after the other. The records come back with their text but without their
// pixels, which are released once read.
//
// A record whose outcome shows within a little inflation (the first kTrialBytes of its stream into at most
// kTrialBytes) with no work for the reader decodes where it is added: no stream, a size outside the rules,
// a stream that is no zlib data or fails early. Handing it to a thread would cost more than its decode.
// Every other record goes to the workers, in batches of some work each, so that a wake-up is paid for by the
// work it carries: nothing that inflates more than the trial's bytes runs on the calling thread. A small
// image (at most kTrialBytes pixels) whose stream ends within the trial keeps the pixels inflated there, and
// only the reader's step is left for its worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "util/cBytes.h"
#include "verify/decodeQrImage.h"

class cQRImage;

// Worker threads a queue may start; 0 (the default) means one per CPU that this process may run on. Tests
// set 1 to decode every image on the calling thread, one after the other.
void setQrDecodeThreads(int count);
int qrDecodeThreads();

class cQrDecodeQueue {
public:
    // Receives each record, in the order added, with whether it decoded; it owns the record from then on.
    typedef std::function<void(cQRImage* image, bool decoded)> HandBack;

    // Decodes on up to `threads` workers (0: qrDecodeThreads()), at most mostWorkers(budget); with one,
    // everything runs in add().
    // `budget` bounds the memory that the records in the queue may hold at once (see add).
    cQrDecodeQueue(HandBack handBack, int threads = 0, long long budget = kDefaultBudget);
    cQrDecodeQueue(const cQrDecodeQueue&) = delete;
    cQrDecodeQueue& operator=(const cQrDecodeQueue&) = delete;
    // Stops the workers; records not handed back are deleted with the queue.
    ~cQrDecodeQueue();

    // Takes the record and its image stream (both owned from now on). Every record at the head of the
    // queue that has finished is handed back first; while the queue holds records worth more than the
    // budget, add waits for the head to finish. A record is worth its stream, twice the pixels it keeps
    // (the pixels and the reader's matrix), its texts and some kilobytes for itself; what inflation holds
    // while it runs is set aside from the budget for each worker.
    void add(std::unique_ptr<cQRImage> image, std::unique_ptr<cBytes> stream);
    // Waits until every record has decoded and hands back the rest.
    void finish();

    // What the queue did with its records: batches and records given to the workers, and records decoded
    // on the calling thread (where they were added, or in a batch that no worker could take).
    struct cCounts {
        long long batchesHandedOff = 0;
        long long recordsHandedOff = 0;
        long long recordsDecodedHere = 0;
    };
    const cCounts& counts() const { return counted; }
    // The counts of every queue destroyed so far in this process, added together.
    static cCounts processCounts();

    // The most that the records in the queue (with inflation's share) were worth at one time, the workers
    // started so far, the most it may start, and those waiting for a batch now.
    long long peakCost() const { return peakQueuedCost; }
    int workersStarted() const { return static_cast<int>(workers.size()); }
    int workerLimit() const { return threadCount; }
    int workersIdle();

    // The most workers a queue of this budget starts: their inflation reserve stays within a quarter of it.
    static int mostWorkers(long long budget);

    static constexpr long long kDefaultBudget = 32LL << 20;
    // What inflation holds: zlib's state and window, and the area where output past the pixels is dropped,
    // which each thread that inflates keeps for all its streams. It is set aside from the budget once for
    // each worker instead of being counted for every record in the queue.
    static constexpr long long kInflateReserve = 128 * 1024;
    // A batch goes to the workers once its records carry this much work (see decodeWork): a few dozen
    // small images, or one larger image on its own.
    static constexpr long long kBatchWork = 64LL << 10;
    // The most a record's decode reads of its stream, and inflates, on the calling thread.
    static constexpr unsigned kTrialBytes = 4096;

private:
    struct cJob {
        std::unique_ptr<cQRImage> image;
        std::unique_ptr<cBytes> stream;
        long long cost = 0;
        std::atomic<bool> done{false};  // set once the decode has finished, by whichever thread ran it
        bool decoded = false;
        bool inflated = false;  // the pixels were inflated where the record was added; the reader is left
        cQrReading reading;
        std::exception_ptr failure;
    };
    typedef std::vector<cJob*> cBatch;

    static void decodeJob(cJob& job);
    // Decodes the record when that takes little (see kTrialBytes), else inflates a small image's pixels
    // when that takes little; false when the record needs the workers.
    static bool decodeIfLight(cJob& job);
    static void releasePixels(cJob& job);
    // Queues a record decoded on the calling thread; it goes back at once unless records added before wait.
    void addDecoded(std::unique_ptr<cJob> job);
    void addToBatch(std::unique_ptr<cJob> job, long long work);
    void enqueue(std::unique_ptr<cJob> job);
    // Hands the batch being gathered to the workers, starting one more when none is free to take it.
    void submitBatch();
    void startWorker();
    void workerLoop();
    // Hands back the finished records at the head; with wait, first waits until the head has finished.
    void handBackHead(bool wait);
    void handBack(std::unique_ptr<cJob> job);

    HandBack receiver;
    int threadCount;
    long long budget;
    std::vector<std::thread> workers;
    // Only the calling thread reads and changes these.
    std::deque<std::unique_ptr<cJob>> queued;  // in the order added, not yet handed back
    cBatch gathering;                          // records of the batch not yet handed to the workers
    long long gatheringWork = 0;
    long long queuedCost = 0;  // what the queued records are worth, and inflation's share for each worker
    long long peakQueuedCost = 0;
    cCounts counted;
    // Shared with the workers, under lock.
    std::mutex lock;
    std::condition_variable workReady;  // a batch was queued, or the workers are to stop
    std::condition_variable headDone;   // a batch finished while the calling thread waits for the head
    std::deque<cBatch> batches;         // batches that no worker has taken yet
    bool awaiting = false;              // the calling thread waits for the record at the head
    int idleWorkers = 0;
    bool stopping = false;
};
