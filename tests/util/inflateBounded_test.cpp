// inflateBounded against inflateWhole into a buffer of the whole capacity: the same result for every
// stream, capacity and number of kept bytes, and the kept bytes equal to the start of the whole output.
#include "util/inflateBounded.h"
#include "util/inflateWhole.h"

#include "tests/deflateSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Long runs of random byte values: matches that reach back across the 64 KiB pieces of the discard area.
std::string byteRuns(size_t size) {
    std::string data;
    unsigned seed = 99;
    while (data.size() < size) {
        seed = seed * 1103515245u + 12345u;
        data.append(20 + (seed >> 16) % 300, static_cast<char>(seed >> 24));
    }
    data.resize(size);
    return data;
}

std::string mixedText(size_t size) {
    std::string data;
    for (int i = 0; data.size() < size; i++) data += "line " + std::to_string(i) + ": KIVO payload \x00\xff\n";
    data.resize(size);
    return data;
}

struct cStreamCase {
    std::string title;
    std::string stream;
    std::string plain;  // what the stream inflates to, when it is whole
};

std::vector<cStreamCase> streamCases() {
    const std::string text = mixedText(5000);
    const std::string runs = byteRuns(300000);
    const std::string zlibRuns = deflateWith(runs, 9, 15);
    std::vector<cStreamCase> cases = {
        {"zlib", deflateWith(text, 9, 15), text},
        {"gzip", deflateWith(text, 9, 31), text},
        {"stored blocks", deflateWith(runs, 0, 15), runs},
        {"byte runs, zlib", zlibRuns, runs},
        {"byte runs, gzip", deflateWith(runs, 6, 31), runs},
        {"trailing garbage", deflateWith(text, 9, 15) + "garbage after the stream", text},
        {"empty", deflateWith("", 9, 15), ""},
        {"truncated", zlibRuns.substr(0, zlibRuns.size() - 10), runs},
        {"cut in half", zlibRuns.substr(0, zlibRuns.size() / 2), runs},
        {"preset dictionary", deflateWith(text, 9, 15, "KIVO payload"), text},
        {"not zlib or gzip", "this is neither zlib nor gzip data", ""},
        {"only a header", std::string("\x78\x9c", 2), ""},
    };
    std::string damaged = zlibRuns;  // a flipped bit in the middle of the compressed data
    damaged[damaged.size() / 2] ^= 0x10;
    cases.push_back({"damaged data", damaged, runs});
    return cases;
}

TEST(inflateBounded, GivesWhatInflateWholeGivesIntoTheWholeCapacity) {
    for (const cStreamCase& c : streamCases()) {
        const uint32_t n = static_cast<uint32_t>(c.plain.size());
        const uint32_t streamCap = static_cast<uint32_t>(20 * c.stream.size());
        std::vector<uint32_t> caps = {streamCap, n + 1, n};
        if (n > 0) caps.push_back(n - 1);
        for (uint32_t cap : caps) {
            std::vector<char> whole(cap + 1, '\x5A');
            int expected = inflateWhole(c.stream.data(), static_cast<uint32_t>(c.stream.size()), whole.data(), cap);
            if (expected > 0) {
                ASSERT_EQ(std::string(whole.data(), expected), c.plain) << c.title;
            }
            for (uint32_t keep : {0u, 1u, n / 2, n > 0 ? n - 1 : 0u, n, n + 1, cap, cap + 7}) {
                const uint32_t stored = std::min(keep, cap);
                std::vector<char> kept(stored + 8, '\x5A');  // guard bytes past what may be written
                int result = inflateBounded(c.stream.data(), static_cast<uint32_t>(c.stream.size()), kept.data(),
                                            keep, cap);
                std::string where = c.title + ", capacity " + std::to_string(cap) + ", keep " + std::to_string(keep);
                EXPECT_EQ(result, expected) << where;
                EXPECT_EQ(std::string(kept.data() + stored, 8), std::string(8, '\x5A')) << where;
                if (expected > 0) {
                    EXPECT_EQ(std::string(kept.data(), stored), std::string(whole.data(), stored)) << where;
                }
            }
        }
    }
}

TEST(inflateBounded, KnownOutcomes) {
    const std::string text = mixedText(5000);
    const std::string stream = deflateWith(text, 9, 15);
    std::string head(100, '\0');
    EXPECT_EQ(inflateBounded(stream.data(), static_cast<uint32_t>(stream.size()), &head[0], 100, 5000), 5000);
    EXPECT_EQ(head, text.substr(0, 100));
    EXPECT_EQ(inflateBounded(stream.data(), static_cast<uint32_t>(stream.size()), nullptr, 0, 4999), Z_BUF_ERROR);
    EXPECT_EQ(inflateBounded(stream.data(), static_cast<uint32_t>(stream.size()), nullptr, 0, 0), Z_BUF_ERROR);
    const std::string withDictionary = deflateWith(text, 9, 15, "KIVO");
    EXPECT_EQ(inflateBounded(withDictionary.data(), static_cast<uint32_t>(withDictionary.size()), nullptr, 0, 1u << 20),
              Z_DATA_ERROR);
    EXPECT_EQ(inflateBounded(nullptr, 0, nullptr, 0, 100), Z_BUF_ERROR);
    EXPECT_LT(inflateBounded(stream.data(), static_cast<uint32_t>(stream.size()), nullptr, 10, 5000), 1);
}

// A trial stops only where the stream's outcome is still open; where it gives an outcome, that is the one
// of the whole inflation, for every stream, capacity and pair of limits.
TEST(inflateTrial, GivesInflateBoundedsOutcomeOrNone) {
    const uint32_t limits[] = {0, 1, 7, 100, 4096, 70000, UINT32_MAX};
    for (const cStreamCase& c : streamCases()) {
        const uint32_t srcLen = static_cast<uint32_t>(c.stream.size());
        const uint32_t n = static_cast<uint32_t>(c.plain.size());
        for (uint32_t cap : {20 * srcLen, n, n > 0 ? n - 1 : 0u}) {
            const int expected = inflateBounded(c.stream.data(), srcLen, nullptr, 0, cap);
            for (uint32_t inLimit : limits) {
                for (uint32_t outLimit : limits) {
                    std::string where = c.title + ", capacity " + std::to_string(cap) + ", limits " +
                                        std::to_string(inLimit) + " / " + std::to_string(outLimit);
                    std::vector<char> kept(16 + 8, '\x5A');
                    int result = inflateTrial(c.stream.data(), srcLen, kept.data(), 16, cap, inLimit, outLimit);
                    if (result != kInflateUndecided) {
                        EXPECT_EQ(result, expected) << where;
                    }
                    EXPECT_EQ(std::string(kept.data() + 16, 8), std::string(8, '\x5A')) << where;
                    // Limits past the stream and the capacity leave nothing open.
                    if (inLimit >= srcLen && outLimit > cap) {
                        EXPECT_EQ(result, expected) << where;
                    }
                }
            }
        }
    }
}

// What a trial of 4 KiB decides, and what it leaves to the whole inflation.
TEST(inflateTrial, DecidesWhatTheFirstBytesShow) {
    const uint32_t kTrial = 4096;
    const std::string runs = byteRuns(300000);
    const std::string zeros(1 << 20, '\0');
    // Empty stored blocks (no output each) after a zlib header, then a stream end that comes too late.
    std::string emptyBlocks("\x78\x01", 2);
    for (int i = 0; i < 4000; i++) emptyBlocks += std::string("\x00\x00\x00\xFF\xFF", 5);
    std::string damagedLate = deflateWith(runs, 9, 15);
    damagedLate[damagedLate.size() / 2] ^= 0x10;
    const struct {
        const char* title;
        std::string stream;
        uint32_t cap;
        int expected;
    } cases[] = {
        {"zlib header then garbage", std::string("\x78\x9c", 2) + "damaged data", 1000, Z_DATA_ERROR},
        {"not zlib data", "plain text", 1000, Z_DATA_ERROR},
        {"small image", deflateWith(std::string(64, '\xFF'), 9, 15), 1000, 64},
        {"empty stream", deflateWith("", 9, 15), 1000, 0},
        {"more than the capacity, within the trial", deflateWith(std::string(3000, 'a'), 9, 15), 2000, Z_BUF_ERROR},
        {"output past the trial", deflateWith(zeros, 9, 15), 1u << 21, kInflateUndecided},
        {"damaged past the trial", damagedLate, 1u << 21, kInflateUndecided},
        {"truncated past the trial", deflateWith(zeros, 9, 15).substr(0, 600), 1u << 21, kInflateUndecided},
        {"input past the trial", emptyBlocks, 1u << 21, kInflateUndecided},
    };
    for (const auto& c : cases) {
        const uint32_t srcLen = static_cast<uint32_t>(c.stream.size());
        EXPECT_EQ(inflateTrial(c.stream.data(), srcLen, nullptr, 0, c.cap, kTrial, kTrial), c.expected) << c.title;
    }
    // The output limit counts the kept bytes too: a stream that ends just past it is left open.
    const std::string justPast = deflateWith(std::string(110, 'a'), 9, 15);
    char kept[16];
    EXPECT_EQ(inflateTrial(justPast.data(), static_cast<uint32_t>(justPast.size()), kept, 16, 1000, kTrial, 100),
              kInflateUndecided);
    EXPECT_EQ(inflateTrial(justPast.data(), static_cast<uint32_t>(justPast.size()), kept, 16, 1000, kTrial, 111), 110);
}

}  // namespace
