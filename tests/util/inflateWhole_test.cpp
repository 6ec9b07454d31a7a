// inflateWhole on streams compressed by independent tools (Python's zlib and gzip, the gzip command).
#include "util/inflateWhole.h"
#include "util/safeStrlen.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "tests/util/utilTestSupport.h"

using utiltest::readFile;
using utiltest::run;

namespace {

// Each test gets a fresh temporary folder, which SetUp fills with the plain data and its
// compressed and damaged forms. plain keeps the reference bytes that every inflated result is
// compared with.
class InflateWholeTest : public ::testing::Test {
protected:
    cTempFolder dir;
    std::vector<unsigned char> plain;

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        // 5000 bytes of mixed text, written by Python together with its zlib, gzip and damaged forms.
        std::string script =
            "import zlib, gzip, sys\n"
            "d = sys.argv[1]\n"
            "data = b''.join(b'line %d: KIVO payload \\x00\\xff\\n' % i for i in range(200))[:5000]\n"
            "open(d + '/plain', 'wb').write(data)\n"
            "open(d + '/data.zz', 'wb').write(zlib.compress(data, 9))\n"
            "open(d + '/data.gz', 'wb').write(gzip.compress(data))\n"
            "open(d + '/trailing.zz', 'wb').write(zlib.compress(data) + b'garbage after the stream')\n"
            "open(d + '/empty.zz', 'wb').write(zlib.compress(b''))\n"
            "c = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_DEFAULT_STRATEGY, zdict=b'KIVO payload')\n"
            "open(d + '/dict.zz', 'wb').write(c.compress(data) + c.flush())\n";
        FILE* f = fopen(dir.file("make.py").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(script.c_str(), f);
        fclose(f);
        // The script takes the folder as its one argument. A nonzero status from system stops
        // SetUp before any file is read.
        ASSERT_EQ(0, run(std::string(KIVO_PYTHON) + " " + dir.file("make.py") + " " + dir.path));
        // tool.gz comes from the gzip command, a second gzip writer next to Python's gzip module.
        ASSERT_EQ(0, run("gzip -c -9 " + dir.file("plain") + " > " + dir.file("tool.gz")));
        plain = readFile(dir.file("plain"));
        // The script cuts its 200 lines to 5000 bytes, so every expected count below is 5000.
        ASSERT_EQ(plain.size(), 5000u);
    }

    // Returns inflateWhole's result for the named file, with room for cap bytes of output. Filling
    // one extra byte with 0xEE and checking it afterwards catches any write past the capacity, on
    // success and on failure alike.
    int inflateFile(const std::string& name, uint32_t cap, std::vector<unsigned char>* out) {
        std::vector<unsigned char> src = readFile(dir.file(name));
        out->assign(cap + 1, 0xEE);  // one guard byte past the capacity
        int result = inflateWhole(src.data(), (uint32_t)src.size(), out->data(), cap);
        EXPECT_EQ((*out)[cap], 0xEE) << name << ": wrote past the capacity";
        return result;
    }
};

TEST_F(InflateWholeTest, ZlibAndGzipGiveTheSameBytes) {
    for (const char* name : {"data.zz", "data.gz", "tool.gz", "trailing.zz"}) {
        std::vector<unsigned char> out;
        // 20 × 5000 bytes leaves room to spare. trailing.zz must still give 5000, so bytes after
        // the end of the stream are ignored rather than reported.
        int n = inflateFile(name, 20 * 5000, &out);
        ASSERT_EQ(n, 5000) << name;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin())) << name;
    }
    // Exactly the right capacity is enough.
    std::vector<unsigned char> out;
    EXPECT_EQ(inflateFile("data.gz", 5000, &out), 5000);
}

TEST_F(InflateWholeTest, FailuresGiveZlibCodes) {
    std::vector<unsigned char> out;
    // One byte short of the 5000 plain bytes gives Z_BUF_ERROR for both wrappers, never a partial
    // count.
    EXPECT_EQ(inflateFile("data.zz", 4999, &out), Z_BUF_ERROR);
    EXPECT_EQ(inflateFile("data.gz", 4999, &out), Z_BUF_ERROR);
    EXPECT_EQ(inflateFile("empty.zz", 100, &out), 0);  // well-formed but empty
    // A stream that needs a preset dictionary is reported as damaged, never as a positive count.
    EXPECT_EQ(inflateFile("dict.zz", 20 * 5000, &out), Z_DATA_ERROR);

    // Input cut short: the stream never ends.
    std::vector<unsigned char> src = readFile(dir.file("data.zz"));
    std::vector<unsigned char> dst(20 * 5000);
    // Dropping the last 10 bytes cuts off the 4-byte Adler-32 trailer and the end of the deflate
    // data, so inflation runs out of input before the stream ends.
    EXPECT_EQ(inflateWhole(src.data(), (uint32_t)src.size() - 10, dst.data(), (uint32_t)dst.size()), Z_BUF_ERROR);

    const char garbage[] = "this is neither zlib nor gzip data";
    // sizeof counts the terminating zero byte as input too.
    EXPECT_EQ(inflateWhole(garbage, sizeof(garbage), dst.data(), (uint32_t)dst.size()), Z_DATA_ERROR);
    // For null input or null output the test only requires that no positive count comes back. The
    // exact code is left open.
    EXPECT_LT(inflateWhole(nullptr, 0, dst.data(), (uint32_t)dst.size()), 1);
    EXPECT_LT(inflateWhole(src.data(), (uint32_t)src.size(), nullptr, 0), 1);
}

// A null pointer counts as length 0, and counting stops at the first zero byte, as "ab\0cd" giving
// 2 shows.
TEST(safeStrlen, Lengths) {
    EXPECT_EQ(safeStrlen(nullptr), 0);
    EXPECT_EQ(safeStrlen(""), 0);
    EXPECT_EQ(safeStrlen("abc"), 3);
    EXPECT_EQ(safeStrlen("ab\0cd"), 2);
}

}  // namespace
