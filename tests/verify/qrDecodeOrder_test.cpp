#include "util/inflateWhole.h"
#include "verify/cQRImage.h"
#include "verify/cQrDecodeQueue.h"
#include "verify/documentState.h"
#include "verify/objectCollection.h"

#include "tests/verify/qrFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using pagetest::runProducer;
using pagetest::text;
using pagetest::zlibCompress;
using qrtest::cQrFixture;
using qrtest::makeQrFixture;

// The number of a key of the dictionary that holds offset `inside` (the key stands before it).
int numberBefore(const std::string& pdf, size_t inside, const std::string& key) {
    size_t at = pdf.rfind(key, inside);
    return at == std::string::npos ? 0 : atoi(pdf.c_str() + at + key.size());
}

// zlib data in stored blocks: never smaller than the data, so any image fits its 20-fold work buffer.
std::string zlibStored(const std::string& data) { return zlibCompress(data, 0); }

// Standard output and standard error sent together into one file while it lives, so that the order of
// the lines across both streams shows.
class cJoinedOutput {
public:
    cJoinedOutput() {
        fflush(stdout);
        fflush(stderr);
        savedOut = dup(STDOUT_FILENO);
        savedErr = dup(STDERR_FILENO);
        int fd = open(dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    cJoinedOutput(const cJoinedOutput&) = delete;
    cJoinedOutput& operator=(const cJoinedOutput&) = delete;
    ~cJoinedOutput() { restore(); }

    std::string finish() {
        restore();
        return readWholeFile(dir.file("out.txt"));
    }

private:
    void restore() {
        if (savedOut < 0) return;
        fflush(stdout);
        fflush(stderr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        close(savedOut);
        close(savedErr);
        savedOut = savedErr = -1;
    }

    cTempFolder dir;
    int savedOut = -1;
    int savedErr = -1;
};

// Sets the worker count for one test; back to one per core afterwards.
class cThreadCount {
public:
    explicit cThreadCount(int count) { setQrDecodeThreads(count); }
    ~cThreadCount() { setQrDecodeThreads(0); }
};

// What a run handed back, record by record, and what it wrote.
struct cHandBack {
    std::string output;
    std::vector<std::string> records;  // name, whether decoded, text
    cQrDecodeQueue::cCounts counts;
};

std::string describe(const cQRImage& image, bool decoded) {
    return text(image.name) + (decoded ? " decoded " : " failed ") + text(image.text);
}

struct cQueueInput {
    std::string name;
    int width, height;
    std::string stream;
};

cHandBack runQueue(const std::vector<cQueueInput>& inputs, int threads, long long budget) {
    cHandBack run;
    cJoinedOutput joined;
    {
        cQrDecodeQueue queue(
            [&run](cQRImage* image, bool decoded) {
                run.records.push_back(describe(*image, decoded));
                delete image;
            },
            threads, budget);
        for (const cQueueInput& in : inputs) {
            std::unique_ptr<cQRImage> image(new cQRImage("", in.name.c_str(), in.width, in.height));
            queue.add(std::move(image), std::unique_ptr<cBytes>(new cBytes(in.stream.data(),
                                                                         static_cast<int>(in.stream.size()))));
        }
        queue.finish();
        run.counts = queue.counts();
    }
    run.output = joined.finish();
    return run;
}

TEST(cQrDecodeQueue, HandsRecordsBackInTheOrderAdded) {
    const char* texts[] = {"KIVO2 first", "KIVO2 second symbol", "KIVO2 third", "KIVO2 fourth, longer symbol text"};
    std::vector<cQrFixture> fixtures(4);
    for (int i = 0; i < 4; i++) ASSERT_TRUE(makeQrFixture(texts[i], i == 3 ? "--module 3" : "", fixtures[i]));
    // Symbols, streams that do not inflate (no output) and blank images (an error line), mixed.
    std::vector<cQueueInput> inputs;
    for (int i = 0; i < 40; i++) {
        const cQrFixture& f = fixtures[i % 4];
        std::string name = "n" + std::to_string(i);
        if (i % 7 == 3)
            inputs.push_back({name, f.width, f.height, "not zlib data"});
        else if (i % 5 == 1)
            inputs.push_back({name, 40, 40, zlibStored(std::string(1600, '\xFF'))});
        else
            inputs.push_back({name, f.width, f.height, f.stream});
    }
    cHandBack serial = runQueue(inputs, 1, cQrDecodeQueue::kDefaultBudget);
    ASSERT_EQ(serial.records.size(), inputs.size());
    EXPECT_EQ(serial.records[0], "n0 decoded KIVO2 first");
    EXPECT_EQ(serial.records[1], "n1 failed ");
    EXPECT_EQ(serial.records[3], "n3 failed ");
    EXPECT_NE(serial.output.find("KIVO2 first\nError: "), std::string::npos) << serial.output;

    // A generous estimate of the largest record's cost, so that the small budget holds only a few records
    // at a time.
    long long largest = 0;
    for (const cQueueInput& in : inputs) largest = std::max<long long>(largest, 4096 + 41LL * in.stream.size());
    // The least budget that allows n workers: their inflation reserve is a quarter of it.
    auto leastFor = [](int n) { return 4 * n * cQrDecodeQueue::kInflateReserve; };
    const struct {
        int threads;
        long long budget;
    } runs[] = {{4, cQrDecodeQueue::kDefaultBudget},
                {3, leastFor(3) + 2 * largest},
                {2, leastFor(2)},
                {16, cQrDecodeQueue::kDefaultBudget}};
    for (const auto& r : runs) {
        cHandBack parallel = runQueue(inputs, r.threads, r.budget);
        EXPECT_GT(parallel.counts.recordsHandedOff, 0) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(parallel.records, serial.records) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(parallel.output, serial.output) << r.threads << " threads, budget " << r.budget;
    }

    // A queue of one worker, asked for or left by a budget too small for two, hands nothing off: every
    // record decodes where it is added.
    const int count = static_cast<int>(inputs.size());
    const struct {
        int threads;
        long long budget;
    } oneWorker[] = {{1, cQrDecodeQueue::kDefaultBudget}, {4, leastFor(2) - 1}};
    for (const auto& r : oneWorker) {
        cHandBack run = runQueue(inputs, r.threads, r.budget);
        EXPECT_EQ(run.counts.batchesHandedOff, 0) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(run.counts.recordsHandedOff, 0) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(run.counts.recordsDecodedHere, count) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(run.records, serial.records) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(run.output, serial.output) << r.threads << " threads, budget " << r.budget;
    }
}

// Grey noise: no symbol in it, and the reader searches the whole image before it gives up, so that each
// decode takes a while.
std::string noisePixels(int width, int height, unsigned seed) {
    std::string pixels(static_cast<size_t>(width) * height, '\0');
    for (char& pixel : pixels) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<char>((seed >> 16) & 1 ? 0xFF : 0x00);
    }
    return pixels;
}

std::unique_ptr<cBytes> streamOf(const std::string& data) {
    return std::unique_ptr<cBytes>(new cBytes(data.data(), static_cast<int>(data.size())));
}

// While the queue holds records worth more than its budget, add waits: the most the queue held at one
// time stays within the budget, here three large images' worth.
TEST(cQrDecodeQueue, HoldsNoMoreThanItsBudget) {
    const int side = 600;
    const std::string stream = zlibStored(noisePixels(side, side, 7));
    // A generous estimate of what one record is worth, and of inflation's share for each of 4 workers.
    const long long record = 8192 + static_cast<long long>(stream.size()) + 2LL * side * side;
    const long long budget = 4 * (256 << 10) + 3 * record;
    std::vector<std::string> names;
    int handedBack = 0;
    bool inOrder = true;
    cJoinedOutput joined;
    cQrDecodeQueue queue(
        [&](cQRImage* image, bool) {
            inOrder = inOrder && text(image->name) == "n" + std::to_string(handedBack);
            handedBack++;
            delete image;
        },
        4, budget);
    for (int i = 0; i < 24; i++) {
        std::string name = "n" + std::to_string(i);
        queue.add(std::unique_ptr<cQRImage>(new cQRImage("", name.c_str(), side, side)), streamOf(stream));
    }
    queue.finish();
    joined.finish();
    EXPECT_EQ(handedBack, 24);
    EXPECT_TRUE(inOrder);
    EXPECT_LE(queue.peakCost(), budget);
}

// Records whose outcome shows within the trial inflation, with no work for the reader (no stream, a size
// outside the rules, a stream that is no zlib data or damaged early), decode where they are added: no
// worker starts for them. Small images go to the workers in batches, so that a handful of them starts one
// worker, not one each.
TEST(cQrDecodeQueue, StartsWorkersOnlyForWorkThatKeepsThemBusy) {
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture("KIVO2 small symbol", "--module 1", fixture));
    const std::string notZlib = "not zlib data, and much too short for the image";
    const std::string damaged = std::string("\x78\x9c", 2) + "damaged data after a zlib header";
    const std::string blank = zlibStored(std::string(400, '\xFF'));
    cJoinedOutput joined;
    int decoded = 0, failed = 0;
    {
        cQrDecodeQueue queue([&](cQRImage* image, bool ok) { (ok ? decoded : failed)++; delete image; }, 8);
        for (int i = 0; i < 4000; i++) {
            const std::string& stream = i % 4 == 0 ? notZlib : i % 4 == 3 ? damaged : blank;
            int side = i % 4 == 1 ? 5000 : 20;  // 5000 x 5000 does not fit the stream
            queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "001-1", side, side)),
                      i % 4 == 2 ? nullptr : streamOf(stream));
        }
        EXPECT_EQ(queue.workersStarted(), 0);
        EXPECT_EQ(queue.counts().recordsDecodedHere, 4000);
        for (int i = 0; i < 5; i++) {
            queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "001-1", fixture.width, fixture.height)),
                      streamOf(fixture.stream));
        }
        queue.finish();
        EXPECT_EQ(queue.workersStarted(), 1);
        EXPECT_EQ(queue.counts().batchesHandedOff, 1);
        EXPECT_EQ(queue.counts().recordsHandedOff, 5);
        EXPECT_EQ(queue.counts().recordsDecodedHere, 4000);
    }
    joined.finish();
    EXPECT_EQ(decoded, 5);
    EXPECT_EQ(failed, 4000);
}

// A record worth the batch's work goes alone; small ones go many to a batch.
TEST(cQrDecodeQueue, BatchesCarryWorkNotRecordCounts) {
    const int side = 300;
    const std::string large = zlibStored(noisePixels(side, side, 3));
    const std::string small = zlibCompress(std::string(64, '\xFF'));
    cJoinedOutput joined;
    cQrDecodeQueue queue([](cQRImage* image, bool) { delete image; }, 4);
    for (int i = 0; i < 6; i++)
        queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "001-1", side, side)), streamOf(large));
    queue.finish();
    EXPECT_EQ(queue.counts().batchesHandedOff, 6);
    EXPECT_EQ(queue.counts().recordsHandedOff, 6);
    for (int i = 0; i < 2000; i++)
        queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "001-1", 8, 8)), streamOf(small));
    queue.finish();
    joined.finish();
    EXPECT_EQ(queue.counts().recordsHandedOff, 2006);
    EXPECT_LE(queue.counts().batchesHandedOff, 6 + 2000 / 50);
    EXPECT_EQ(queue.counts().recordsDecodedHere, 0);
}

// Waits until every worker started waits for a batch; false after ten seconds.
bool waitUntilIdle(cQrDecodeQueue& queue) {
    for (int i = 0; i < 10000; i++) {
        if (queue.workersIdle() == queue.workersStarted()) return true;
        usleep(1000);
    }
    return false;
}

// A batch that an idle worker can take starts no other: batches handed off one at a time keep one worker.
// Batches that come faster than the workers take them start more, up to the limit and no further.
TEST(cQrDecodeQueue, StartsAWorkerOnlyWhenNoneIsFree) {
    const int side = 300;
    const std::string stream = zlibStored(noisePixels(side, side, 5));
    auto image = [side] { return std::unique_ptr<cQRImage>(new cQRImage("", "001-1", side, side)); };
    cJoinedOutput joined;
    {
        cQrDecodeQueue queue([](cQRImage* record, bool) { delete record; }, 8);
        for (int i = 0; i < 5; i++) {
            queue.add(image(), streamOf(stream));
            queue.finish();
            ASSERT_TRUE(waitUntilIdle(queue));
        }
        EXPECT_EQ(queue.counts().batchesHandedOff, 5);
        EXPECT_EQ(queue.workersStarted(), 1);
    }
    {
        cQrDecodeQueue queue([](cQRImage* record, bool) { delete record; }, 3);
        for (int i = 0; i < 24; i++) queue.add(image(), streamOf(stream));
        queue.finish();
        EXPECT_EQ(queue.workerLimit(), 3);
        EXPECT_EQ(queue.workersStarted(), 3);
    }
    joined.finish();
}

// The workers' inflation reserve takes at most a quarter of the budget: a queue of the default budget
// starts at most 64 workers, whatever it is asked for, and its peak cost stays within the budget.
TEST(cQrDecodeQueue, WorkerCountKeepsTheReserveWithinTheBudget) {
    const long long budget = cQrDecodeQueue::kDefaultBudget;
    const struct {
        int threads;
        long long budget;
        int limit;
    } cases[] = {
        {300, budget, 64}, {64, budget, 64}, {8, budget, 8}, {200, 8LL << 20, 16},
        {4, 1LL << 20, 2},  {4, (1LL << 20) - 1, 1}, {4, 1, 1},
    };
    for (const auto& c : cases) {
        cQrDecodeQueue queue([](cQRImage* record, bool) { delete record; }, c.threads, c.budget);
        EXPECT_EQ(queue.workerLimit(), c.limit) << c.threads << " threads, budget " << c.budget;
    }
    const std::string stream = zlibStored(std::string(100 * 100, '\xFF'));
    cJoinedOutput joined;
    cQrDecodeQueue queue([](cQRImage* record, bool) { delete record; }, 300);
    queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "001-1", 100, 100)), streamOf(stream));
    queue.finish();
    joined.finish();
    EXPECT_GE(queue.peakCost(), 64 * cQrDecodeQueue::kInflateReserve);
    EXPECT_LE(queue.peakCost(), budget / 4 + (1 << 20));
}

// The inflation reserve of each worker is set aside from the budget: with 4 workers and a budget of 2 MiB,
// 1.5 MiB is left for the records, three of these images (about 470 KiB each) and not four.
TEST(cQrDecodeQueue, SetsTheInflationReserveAsideFromTheBudget) {
    const int side = 400;
    const std::string stream = zlibStored(noisePixels(side, side, 9));
    const long long budget = 2LL << 20;
    const long long record = 4096 + static_cast<long long>(stream.size()) + 2LL * side * side;
    ASSERT_LE(3 * record + 4 * cQrDecodeQueue::kInflateReserve, budget);
    ASSERT_GT(4 * record + 4 * cQrDecodeQueue::kInflateReserve, budget);
    ASSERT_LE(4 * record, budget);
    int added = 0, handedBack = 0, mostQueued = 0;
    cJoinedOutput joined;
    {
        cQrDecodeQueue queue([&handedBack](cQRImage* record, bool) { handedBack++; delete record; }, 4, budget);
        ASSERT_EQ(queue.workerLimit(), 4);
        for (int i = 0; i < 16; i++) {
            queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "001-1", side, side)), streamOf(stream));
            added++;
            mostQueued = std::max(mostQueued, added - handedBack);
        }
        queue.finish();
        EXPECT_LE(queue.peakCost(), budget);
        EXPECT_GE(queue.peakCost(), 4 * cQrDecodeQueue::kInflateReserve + record);
    }
    joined.finish();
    EXPECT_EQ(handedBack, 16);
    EXPECT_LE(mostQueued, 3);
}

// Images too large to read whose streams inflate past the trial go to the workers, and come back with the
// messages of a decode one after the other.
TEST(cQrDecodeQueue, ImagesTooLargeToReadGoToTheWorkers) {
    const int wide = 4097, high = 4096;
    const size_t length = static_cast<size_t>(wide) * high / 20 + 1;
    std::string zeros = zlibCompress(std::string(static_cast<size_t>(wide) * high, '\0'));
    std::string cut = zeros.substr(0, zeros.size() / 2);
    std::string one = zlibCompress("x");
    for (std::string* stream : {&zeros, &cut, &one}) stream->resize(length, '\0');
    std::vector<cQueueInput> inputs;
    for (int i = 0; i < 6; i++) {
        const std::string& stream = i % 3 == 0 ? zeros : i % 3 == 1 ? cut : one;
        inputs.push_back({"n" + std::to_string(i), wide, high, stream});
    }
    cHandBack serial = runQueue(inputs, 1, cQrDecodeQueue::kDefaultBudget);
    EXPECT_EQ(serial.output, "Error: invalid image size\nError: invalid image size\nError: invalid image size\n"
                             "Error: invalid image size\n");
    cHandBack parallel = runQueue(inputs, 4, cQrDecodeQueue::kDefaultBudget);
    EXPECT_EQ(parallel.records, serial.records);
    EXPECT_EQ(parallel.output, serial.output);
    EXPECT_EQ(parallel.counts.recordsHandedOff, 4);
    EXPECT_EQ(parallel.counts.recordsDecodedHere, 2);
}

// Streams that fail only after more output than the trial's go to the workers, though their whole input
// lies within the trial: the calling thread inflates no more than kTrialBytes of any stream. Here 200 x 200
// images with 2,001-byte streams, one whose checksum is wrong after 40,000 bytes, one that inflates to one
// byte more than 20 times its length.
TEST(cQrDecodeQueue, StreamsThatFailPastTheTrialsOutputGoToTheWorkers) {
    const int side = 200;
    const size_t length = side * side / 20 + 1;
    ASSERT_LE(length, cQrDecodeQueue::kTrialBytes);
    std::string badCheck = zlibCompress(std::string(side * side, '\xFF'));
    badCheck.back() ^= 1;
    std::string tooLong = zlibCompress(std::string(20 * length + 1, '\xFF'));
    for (std::string* stream : {&badCheck, &tooLong}) {
        ASSERT_LT(stream->size(), length);
        stream->resize(length, '\0');  // bytes after the end of the compressed data are not read
    }
    cHandBack run = runQueue({{"n0", side, side, badCheck}, {"n1", side, side, tooLong}}, 4,
                             cQrDecodeQueue::kDefaultBudget);
    EXPECT_EQ(run.records, (std::vector<std::string>{"n0 failed ", "n1 failed "}));
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.counts.recordsHandedOff, 2);
    EXPECT_EQ(run.counts.recordsDecodedHere, 0);
}

// The pixels of a QR fixture rendered without compression, top left on a white image of side x side.
std::string onWhite(const cQrFixture& fixture, int side) {
    std::string pixels(static_cast<size_t>(side) * side, '\xFF');
    for (int y = 0; y < fixture.height; y++)
        pixels.replace(static_cast<size_t>(y) * side, fixture.width, fixture.stream, y * fixture.width,
                       fixture.width);
    return pixels;
}

// A small image whose stream ends within the trial keeps the pixels inflated there, and its worker only
// reads them; a larger image is inflated by its worker alone. Which inflation ran shows when the record's
// stream is overwritten with another symbol's, after add and before its batch goes to a worker.
TEST(cQrDecodeQueue, WorkersReadThePixelsThatTheTrialKept) {
    cQrFixture added, replaced;
    ASSERT_TRUE(makeQrFixture("KIVO2 as added", "--compress none", added));
    ASSERT_TRUE(makeQrFixture("KIVO2 replaced", "--compress none", replaced));
    ASSERT_EQ(added.width, replaced.width);
    ASSERT_EQ(added.height, replaced.height);
    ASSERT_LE(added.width * added.height, static_cast<int>(cQrDecodeQueue::kTrialBytes));
    const int side = 200;
    ASSERT_LE(added.width, side);
    ASSERT_LE(added.height, side);
    // Streams of equal length, the large image's 2,001 bytes: all its input lies within the trial.
    auto padded = [](std::string stream, size_t length) {
        EXPECT_LE(stream.size(), length);
        stream.resize(length, '\0');
        return stream;
    };
    const size_t smallLength = std::max(zlibCompress(added.stream).size(), zlibCompress(replaced.stream).size());
    const size_t largeLength = side * side / 20 + 1;
    const struct {
        const char* title;
        int width, height;
        std::string added, replaced;
        const char* text;  // the text of the stream that was inflated
    } cases[] = {
        {"small image, inflated by the trial", added.width, added.height,
         padded(zlibCompress(added.stream), smallLength), padded(zlibCompress(replaced.stream), smallLength),
         "KIVO2 as added"},
        {"200 x 200 image, inflated by its worker", side, side,
         padded(zlibCompress(onWhite(added, side)), largeLength),
         padded(zlibCompress(onWhite(replaced, side)), largeLength), "KIVO2 replaced"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> records;
        bool gathered = false;
        cQrDecodeQueue::cCounts counts;
        {
            cJoinedOutput joined;
            cQrDecodeQueue queue(
                [&records](cQRImage* image, bool decoded) {
                    records.push_back(describe(*image, decoded));
                    delete image;
                },
                4);
            cBytes* stream = new cBytes(c.added.data(), static_cast<int>(c.added.size()));
            queue.add(std::unique_ptr<cQRImage>(new cQRImage("", "n0", c.width, c.height)),
                      std::unique_ptr<cBytes>(stream));
            // The record waits in the batch being gathered; no worker has seen its stream.
            gathered = queue.counts().batchesHandedOff == 0;
            if (gathered) std::copy(c.replaced.begin(), c.replaced.end(), stream->bytesBuf);
            queue.finish();
            counts = queue.counts();
        }
        ASSERT_TRUE(gathered) << c.title;
        EXPECT_EQ(counts.recordsHandedOff, 1) << c.title;
        EXPECT_EQ(records, std::vector<std::string>{"n0 decoded " + std::string(c.text)}) << c.title;
    }
}

// The workers follow the CPUs that the process may run on, not the machine's count.
TEST(cQrDecodeQueue, WorkersFollowTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(qrDecodeThreads(), CPU_COUNT(&saved));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) first++;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    int threads = qrDecodeThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(threads, 1);
}

TEST(cQrDecodeQueue, RecordsNotHandedBackGoWithTheQueue) {
    const int side = 600;
    const std::string stream = zlibStored(noisePixels(side, side, 11));
    int handedBack = 0;
    int handedBackBeforeEnd = -1;
    cJoinedOutput joined;
    const long before = cQRImage::liveRecords();
    {
        cQrDecodeQueue queue([&handedBack](cQRImage* image, bool) { handedBack++; delete image; }, 2,
                             1LL << 30);
        std::vector<std::unique_ptr<cQRImage>> images;
        for (int i = 0; i < 8; i++) images.emplace_back(new cQRImage("", "001-1", side, side));
        for (auto& image : images) queue.add(std::move(image), streamOf(stream));
        handedBackBeforeEnd = handedBack;
        EXPECT_EQ(cQRImage::liveRecords(), before + 8 - handedBack);
    }  // no finish(): the workers stop, and the records left are deleted, not handed back
    joined.finish();
    EXPECT_EQ(handedBack, handedBackBeforeEnd);
    EXPECT_LT(handedBack, 8);
    EXPECT_EQ(cQRImage::liveRecords(), before);
}

// The stream of the QR image object named `name`, from its first byte to the byte before "endstream".
struct cStreamSpan {
    size_t start = std::string::npos, end = std::string::npos;
};

cStreamSpan findStream(const std::string& pdf, const std::string& name) {
    cStreamSpan span;
    size_t at = pdf.find("/QR-Code(" + name + ")");
    if (at == std::string::npos) return span;
    size_t word = pdf.find("stream", at);
    size_t endWord = pdf.find("endstream", word);
    if (word == std::string::npos || endWord == std::string::npos) return span;
    span.start = word + 7 + (pdf.compare(word + 6, 2, "\r\n") == 0 ? 1 : 0);
    span.end = endWord - 1;
    return span;
}

class qrDecodeOrder : public testing::Test {
protected:
    void TearDown() override { clearDocument(); }

    cHandBack collect(const std::string& pdf) {
        clearDocument();
        cHandBack run;
        cJoinedOutput joined;
        int count = 0;
        collectQrImages(pdf.data(), static_cast<int>(pdf.size()), &count, false);
        run.output = joined.finish();
        for (int i = 0; i < gQrImageList.listCount; i++)
            run.records.push_back(describe(*static_cast<cQRImage*>(gQrImageList.nodeAt(i)->nodeData), true));
        EXPECT_EQ(count, gQrImageList.listCount);
        return run;
    }

    cTempFolder dir;
};

TEST_F(qrDecodeOrder, DocumentDecodesAsItDoesOneImageAfterTheOther) {
    ASSERT_TRUE(runProducer(dir.file("doc.pdf"), dir.file("doc.txt"), "--pages 9 --qr 5 --order shuffle"));
    std::string pdf = readWholeFile(dir.file("doc.pdf"));
    // Three images changed: one whose stream does not inflate, one blank, one with a dark speck in its
    // quiet zone that still reads.
    cStreamSpan garbage = findStream(pdf, "003-4");
    ASSERT_NE(garbage.end, std::string::npos);
    pdf.replace(garbage.start, garbage.end - garbage.start, "not zlib data");
    size_t blankAt = pdf.find("/QR-Code(007-2)");
    cStreamSpan blank = findStream(pdf, "007-2");
    ASSERT_NE(blank.end, std::string::npos);
    int blankSize = numberBefore(pdf, blankAt, "/Width ") * numberBefore(pdf, blankAt, "/Height ");
    pdf.replace(blank.start, blank.end - blank.start, zlibStored(std::string(blankSize, '\xFF')));
    size_t speckAt = pdf.find("/QR-Code(005-5)");
    cStreamSpan speck = findStream(pdf, "005-5");
    ASSERT_NE(speck.end, std::string::npos);
    int speckWidth = numberBefore(pdf, speckAt, "/Width ");
    std::string pixels(static_cast<size_t>(speckWidth * numberBefore(pdf, speckAt, "/Height ")), '\0');
    int produced = inflateWhole(pdf.data() + speck.start, static_cast<uint32_t>(speck.end - speck.start),
                                &pixels[0], static_cast<uint32_t>(pixels.size()));
    ASSERT_EQ(produced, static_cast<int>(pixels.size()));
    pixels[speckWidth + 1] = 0;
    pdf.replace(speck.start, speck.end - speck.start, zlibStored(pixels));

    cHandBack serial;
    {
        cThreadCount one(1);
        serial = collect(pdf);
    }
    // The images in file order, as the file names them, less the two that cannot decode.
    std::vector<std::string> fileOrder;
    for (size_t at = pdf.find("/QR-Code("); at != std::string::npos; at = pdf.find("/QR-Code(", at + 1)) {
        std::string name = pdf.substr(at + 9, pdf.find(')', at) - at - 9);
        if (name != "003-4" && name != "007-2") fileOrder.push_back(name);
    }
    ASSERT_EQ(fileOrder.size(), 43u);
    ASSERT_EQ(serial.records.size(), fileOrder.size()) << serial.output;
    std::string texts;
    for (size_t i = 0; i < fileOrder.size(); i++) {
        cQRImage* image = static_cast<cQRImage*>(gQrImageList.nodeAt(static_cast<int>(i))->nodeData);
        EXPECT_EQ(text(image->name), fileOrder[i]);
        EXPECT_EQ(image->pixels.bytesBuf, nullptr);  // the list holds no inflated image
        texts += text(image->text) + "\n";
    }
    // One error line, between the texts of the images before and after the blank one.
    size_t error = serial.output.find("Error: ");
    ASSERT_NE(error, std::string::npos);
    EXPECT_EQ(serial.output.find("Error: ", error + 1), std::string::npos);
    size_t errorEnd = serial.output.find('\n', error) + 1;
    EXPECT_EQ(serial.output.substr(0, error) + serial.output.substr(errorEnd), texts);

    for (int threads : {0, 3}) {
        cThreadCount count(threads);
        cHandBack parallel = collect(pdf);
        EXPECT_EQ(parallel.records, serial.records) << threads << " threads";
        EXPECT_EQ(parallel.output, serial.output) << threads << " threads";
    }
}

// Hostile files of QR images that cost inflation but leave the reader nothing to do: images one column
// wider than the reader takes, whose streams (zlib data of zeros padded to the 20-fold limit) inflate in
// full, or stop short of their end; and 2 x 2 images whose streams hold a zlib header and then garbage.
// On four workers they write what one thread writes; the large ones are inflated on the workers, the
// damaged ones where the walk finds them.
TEST_F(qrDecodeOrder, HostileImageFilesDecodeAsOnOneThread) {
    const int wide = 4097, high = 4096;
    std::string zeros = zlibCompress(std::string(static_cast<size_t>(wide) * high, '\0'));
    std::string cut = zeros.substr(0, zeros.size() - 8);
    for (std::string* stream : {&zeros, &cut}) stream->resize(static_cast<size_t>(wide) * high / 20 + 1, '\0');
    auto object = [](int width, int height, const std::string& stream) {
        return "1 0 obj<</QR-Code(1)/Width " + std::to_string(width) + "/Height " + std::to_string(height) +
               ">>stream\n" + stream + "\nendstream\nendobj\n";
    };
    std::string oversized = "%PDF-1.4\n";
    for (int i = 0; i < 6; i++) oversized += object(wide, high, i % 3 == 2 ? cut : zeros);
    std::string damaged = "%PDF-1.4\n";
    for (int i = 0; i < 20000; i++) damaged += object(2, 2, std::string("\x78\x9c", 2) + "garbage " + std::to_string(i));
    const struct {
        const char* title;
        const std::string& pdf;
        long long handedOff, decodedHere;
        int errors;
    } cases[] = {
        {"images too large to read", oversized, 6, 0, 4},
        {"zlib header then garbage", damaged, 0, 20000, 0},
    };
    for (const auto& c : cases) {
        cHandBack serial;
        {
            cThreadCount one(1);
            serial = collect(c.pdf);
        }
        int errors = 0;
        for (size_t at = serial.output.find("Error: invalid image size\n"); at != std::string::npos;
             at = serial.output.find("Error: invalid image size\n", at + 1))
            errors++;
        EXPECT_EQ(errors, c.errors) << c.title;
        EXPECT_EQ(serial.output.size(), errors * std::string("Error: invalid image size\n").size()) << c.title;
        cThreadCount four(4);
        const cQrDecodeQueue::cCounts before = cQrDecodeQueue::processCounts();
        cHandBack parallel = collect(c.pdf);
        const cQrDecodeQueue::cCounts after = cQrDecodeQueue::processCounts();
        EXPECT_EQ(parallel.output, serial.output) << c.title;
        EXPECT_TRUE(parallel.records.empty()) << c.title;
        EXPECT_EQ(after.recordsHandedOff - before.recordsHandedOff, c.handedOff) << c.title;
        EXPECT_EQ(after.recordsDecodedHere - before.recordsDecodedHere, c.decodedHere) << c.title;
    }
}

// Files made of nothing but tiny QR-marked objects, on four workers: an object whose outcome shows within
// the trial inflation is handled where the walk finds it, and small images go to the workers in large
// batches. Counted in what the queue hands off, not in time.
TEST_F(qrDecodeOrder, TinyObjectsCostNoHandOffEach) {
    cThreadCount four(4);
    const int objects = 100000;
    const struct {
        const char* title;
        std::string object;
        long long handedOff;
    } cases[] = {
        {"no stream", "1 0 obj<</QR-Code(1)>>endobj\n", 0},
        {"stream of no zlib data", "1 0 obj<</QR-Code(1)/Width 2/Height 2>>stream\nplain\nendstream\nendobj\n", 0},
        {"image larger than its stream allows",
         "1 0 obj<</QR-Code(1)/Width 900/Height 900>>stream\n" + zlibStored("x") + "\nendstream\nendobj\n", 0},
        {"zlib header, damaged data",
         "1 0 obj<</QR-Code(1)/Width 2/Height 2>>stream\nx\x9c" "damaged\nendstream\nendobj\n", 0},
        {"small blank image", "1 0 obj<</QR-Code(1)/Width 8/Height 8>>stream\n" +
                                  zlibCompress(std::string(64, '\xFF')) + "\nendstream\nendobj\n", objects},
    };
    for (const auto& c : cases) {
        std::string pdf = "%PDF-1.4\n";
        pdf.reserve(pdf.size() + c.object.size() * objects);
        for (int i = 0; i < objects; i++) pdf += c.object;
        const cQrDecodeQueue::cCounts before = cQrDecodeQueue::processCounts();
        cHandBack run = collect(pdf);
        const cQrDecodeQueue::cCounts after = cQrDecodeQueue::processCounts();
        EXPECT_TRUE(run.records.empty()) << c.title;
        EXPECT_EQ(after.recordsHandedOff - before.recordsHandedOff, c.handedOff) << c.title;
        EXPECT_EQ(after.recordsDecodedHere - before.recordsDecodedHere, objects - c.handedOff) << c.title;
        EXPECT_LE(after.batchesHandedOff - before.batchesHandedOff, c.handedOff / 100) << c.title;
    }
}

}  // namespace
