#include "util/inflateWhole.h"
#include "verify/cQRImage.h"
#include "verify/cQrDecodeQueue.h"
#include "verify/documentState.h"
#include "verify/objectCollection.h"

#include "tests/verify/qrFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
    const struct {
        int threads;
        long long budget;
    } runs[] = {{4, cQrDecodeQueue::kDefaultBudget}, {3, 2 * largest}, {4, 1}, {16, cQrDecodeQueue::kDefaultBudget}};
    for (const auto& r : runs) {
        cHandBack parallel = runQueue(inputs, r.threads, r.budget);
        EXPECT_EQ(parallel.records, serial.records) << r.threads << " threads, budget " << r.budget;
        EXPECT_EQ(parallel.output, serial.output) << r.threads << " threads, budget " << r.budget;
    }
}

TEST(cQrDecodeQueue, RecordsNotHandedBackGoWithTheQueue) {
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture("KIVO2 left behind", "", fixture));
    int handedBack = 0;
    cJoinedOutput joined;
    {
        cQrDecodeQueue queue([&handedBack](cQRImage* image, bool) { handedBack++; delete image; }, 4);
        for (int i = 0; i < 8; i++) {
            std::unique_ptr<cQRImage> image(new cQRImage("", "001-1", fixture.width, fixture.height));
            queue.add(std::move(image), std::unique_ptr<cBytes>(new cBytes(fixture.stream.data(),
                                                                         static_cast<int>(fixture.stream.size()))));
        }
    }  // no finish(): the workers stop and the records left are deleted; the leak check shows a miss

    joined.finish();
    EXPECT_LE(handedBack, 8);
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

}  // namespace
