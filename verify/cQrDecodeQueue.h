// cQrDecodeQueue: decodes the QR images of a document on worker threads while the object walk goes on,
// and hands the records back on the calling thread in the order they were added, each after writing
// its reader's output. So the output, the image list and everything built from it come out as if the
// images had been decoded one after the other. The records come back with their text but without their
// pixels, which are released once read.
#pragma once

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

// Worker threads a queue starts; 0 (the default) means one per core. Tests set 1 to decode every image
// on the calling thread, one after the other.
void setQrDecodeThreads(int count);
int qrDecodeThreads();

class cQrDecodeQueue {
public:
    // Receives each record, in the order added, with whether it decoded; it owns the record from then on.
    typedef std::function<void(cQRImage* image, bool decoded)> HandBack;

    // Decodes on `threads` workers (0: qrDecodeThreads()); with one, everything runs in add().
    // `budget` bounds the memory that the records in the queue may hold at once (see add).
    cQrDecodeQueue(HandBack handBack, int threads = 0, long long budget = kDefaultBudget);
    cQrDecodeQueue(const cQrDecodeQueue&) = delete;
    cQrDecodeQueue& operator=(const cQrDecodeQueue&) = delete;
    // Stops the workers; records not handed back are deleted with the queue.
    ~cQrDecodeQueue();

    // Takes the record and its image stream (both owned from now on). Every record at the head of the
    // queue that has finished is handed back first; while the queue holds records worth more than the
    // budget, add waits for the head to finish. A record is worth its stream, twice the pixels it keeps
    // (the pixels and the reader's matrix), its texts and some kilobytes for itself and for inflation.
    void add(std::unique_ptr<cQRImage> image, std::unique_ptr<cBytes> stream);
    // Waits until every record has decoded and hands back the rest.
    void finish();

    static constexpr long long kDefaultBudget = 32LL << 20;

private:
    struct cJob {
        std::unique_ptr<cQRImage> image;
        std::unique_ptr<cBytes> stream;
        long long cost = 0;
        bool done = false;
        bool decoded = false;
        cQrReading reading;
        std::exception_ptr failure;
    };

    static void decodeJob(cJob& job);
    void startWorker();
    void workerLoop();
    // Hands back the finished records at the head; with wait, first waits until the head has finished.
    void handBackHead(bool wait);
    void handBack(std::unique_ptr<cJob> job);

    HandBack receiver;
    int threadCount;
    long long budget;
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable workReady;  // a job was queued, or the workers are to stop
    std::condition_variable jobDone;
    std::deque<std::unique_ptr<cJob>> queued;  // in the order added, not yet handed back
    std::deque<cJob*> waiting;                 // the queued jobs that no worker has taken yet
    long long queuedCost = 0;
    bool stopping = false;
};
