#include "verify/BufferBitmapSource.h"
#include "verify/cQRImage.h"
#include "verify/decodeQrImage.h"

#include "tests/verify/qrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qrtest::cQrFixture;
using qrtest::makeQrFixture;
using pagetest::text;
using pagetest::gzipCompress;
using pagetest::zlibCompress;

// Standard output and standard error of one decode.
struct cDecodeRun {
    bool ok = false;
    std::string out;
    std::string err;
};

cDecodeRun runDecode(cQRImage& image, const std::string& stream) {
    cDecodeRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.ok = image.decode(stream.data(), static_cast<int>(stream.size()));
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

std::string allByteValues() {
    std::string data;
    for (int i = 0; i < 256; i++) data += static_cast<char>((i * 97 + 13) & 0xFF);
    return data;
}

struct cRoundTrip {
    const char* title;
    std::string data;     // what qrencode encodes
    const char* options;  // qrimage.py options
    std::string text;     // the decoded text expected
};

TEST(cQRImage, DecodesQrencodeSymbolsByteForByte) {
    const std::string binary = allByteValues();
    const std::string kanjiUtf8 = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // 漢字テスト
    const cRoundTrip cases[] = {
        {"binary, every byte value", binary, "--mode 8bit", binary},
        // No byte in 0x80..0x9F and not UTF-8: once guessed as ISO 8859-1 and rewritten.
        {"binary piece passing for Latin-1", std::string("\x00\xE9\xFF\xA0" "AB\xC8\x00", 8), "--mode 8bit",
         std::string("\x00\xE9\xFF\xA0" "AB\xC8\x00", 8)},
        // Valid UTF-8 holding a zero byte: nothing after the zero may be lost.
        {"binary piece that is valid UTF-8", std::string("AB\x00" "CD\xC3\xA9\x00", 8), "--mode 8bit",
         std::string("AB\x00" "CD\xC3\xA9\x00", 8)},
        {"mixed segments", "0123456789012345ABCDEFGHIJKLMN hello world 98765432109876", "",
         "0123456789012345ABCDEFGHIJKLMN hello world 98765432109876"},
        {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2", "", "Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2"},
        {"Kanji mode", kanjiUtf8, "--mode kanji", kanjiUtf8},
        {"gzip stream", "KIVO2 gzip", "--compress gzip", "KIVO2 gzip"},
        {"level H", binary.substr(0, 100), "--mode 8bit --level H", binary.substr(0, 100)},
        {"version 10 and above", binary + binary, "--mode 8bit --level M", binary + binary},
        {"version 27 and above", binary + binary + binary + binary + binary + binary, "--mode 8bit --level Q",
         binary + binary + binary + binary + binary + binary},
        {"two pixels per module", "KIVO2 scaled", "--module 2", "KIVO2 scaled"},
    };
    for (const cRoundTrip& c : cases) {
        cQrFixture fixture;
        ASSERT_TRUE(makeQrFixture(c.data, c.options, fixture)) << c.title;
        cQRImage image("", "001-1", fixture.width, fixture.height);
        cDecodeRun run = runDecode(image, fixture.stream);
        ASSERT_TRUE(run.ok) << c.title << ": " << run.err;
        EXPECT_EQ(text(image.text), c.text) << c.title;
        EXPECT_EQ(image.textLen, static_cast<int>(c.text.size())) << c.title;
        EXPECT_EQ(run.out, c.text + "\n") << c.title;
        EXPECT_EQ(run.err, "") << c.title;
        EXPECT_EQ(image.pixels.bytesLen, fixture.width * fixture.height) << c.title;
    }
}

// A crafted 33 x 33 image (found by fuzzing) that makes the library's pure-symbol mode stop the process
// with a failed assertion. The reader must give an ordinary failure for it: one "Error: " line, no text.
TEST(cQRImage, CraftedImageThatStopsThePureSymbolModeFailsCleanly) {
    const std::string firstRows = pagetest::fromHex(
        "FFFFFF00FF00FF00FFFFFFFFFF00FFFFFFFFFFFFFFFF00000000000000FF00FF00FF00FF00FF00FF00000000000000FF"
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000FFFF0000FF1800FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000FF0000FF00FF"
        "FF00FFFF00FFFFFF00FF1000000000000000FFFFFFFFFFFFFF0000FFFF0000FFFF00FF00FFFF0000000000FF00000000"
        "00FFFFFFFFFFFFFFFFFF0000FFFFFF0000FFFF00FFFF0000FF000000FF00000000210021FFFFFFFFFFFFFFFF00000000"
        "000000FF00000000FF00FFFFFFFF00000000000000FFFFFFFFFFFFFFFF00FFFFFFFFFF00FFFFFFFF0000FF00FF00FFFF"
        "FF0000FF");
    std::string pixels = firstRows;
    pixels.resize(33 * 33, '\0');  // the rest of the image black, as a short stream leaves it
    cQRImage image("", "001-1", 33, 33);
    cDecodeRun run = runDecode(image, zlibCompress(pixels));
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Images that are not one clean upright symbol in a white quiet zone still decode to the encoded text.
TEST(cQRImage, ImagesThatAreNotCleanSymbolsStillDecode) {
    const std::string data = "KIVO2:1:2:3:4:24:not a pure symbol";
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture(data, "--margin 6 --compress none", fixture));
    const int w = fixture.width, h = fixture.height;
    const std::string& raw = fixture.stream;
    std::string speck = raw;  // one dark pixel in the quiet zone widens the symbol's bounding box
    speck[2 * w + 2] = 0;
    std::string rotated(raw.size(), '\0');  // a quarter turn puts a finder pattern in the lower right
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) rotated[x * h + (h - 1 - y)] = raw[y * w + x];
    std::string faint = raw;  // dark modules lighter than mid-grey
    for (char& c : faint) c = c == 0 ? static_cast<char>(150) : static_cast<char>(250);
    std::string band = raw;  // a dark band along the lower edge, as a stream cut short leaves it
    std::fill(band.end() - 2 * w, band.end(), '\0');
    const struct {
        const char* title;
        int width, height;
        const std::string& pixels;
    } cases[] = {
        {"speck in the quiet zone", w, h, speck},
        {"quarter turn", h, w, rotated},
        {"low contrast", w, h, faint},
        {"dark band at the edge", w, h, band},
    };
    for (const auto& c : cases) {
        cQRImage image("", "005-1", c.width, c.height);
        cDecodeRun run = runDecode(image, zlibCompress(c.pixels));
        ASSERT_TRUE(run.ok) << c.title << ": " << run.err;
        EXPECT_EQ(text(image.text), data) << c.title;
        EXPECT_EQ(run.out, data + "\n") << c.title;
        EXPECT_EQ(run.err, "") << c.title;
    }
}

// The segments handed to the text step, with the character set of each.
std::vector<cQRSegment> segmentsOf(const std::string& data, const std::string& options) {
    cQrFixture fixture;
    EXPECT_TRUE(makeQrFixture(data, options + " --compress none", fixture));
    std::vector<cQRSegment> segments;
    std::string error;
    EXPECT_TRUE(scanQrSymbol(fixture.width, fixture.height, fixture.stream.data(), segments, error)) << error;
    return segments;
}

TEST(cQRImage, SegmentsCarryTheirCharacterSets) {
    std::vector<cQRSegment> binary = segmentsOf(std::string("\x00\xE9\xFF", 3), "--mode 8bit");
    ASSERT_EQ(binary.size(), 1u);
    EXPECT_EQ(binary[0].mode, QR_MODE_BYTE);
    EXPECT_STREQ(binary[0].charset, "UTF-8");  // never a guess that rewrites binary data
    EXPECT_EQ(binary[0].bytes, std::string("\x00\xE9\xFF", 3));

    std::vector<cQRSegment> mixed = segmentsOf("0123456789012345ABCDEFGHIJKLMN hello world 98765432109876", "");
    std::string joined;
    bool seen[16] = {};
    for (const cQRSegment& s : mixed) {
        joined += s.bytes;
        seen[s.mode] = true;
        EXPECT_STREQ(s.charset, s.mode == QR_MODE_BYTE ? "UTF-8" : "ASCII") << s.mode;
    }
    EXPECT_TRUE(seen[QR_MODE_NUMERIC] && seen[QR_MODE_ALPHANUMERIC] && seen[QR_MODE_BYTE]);
    EXPECT_EQ(joined, "0123456789012345ABCDEFGHIJKLMN hello world 98765432109876");

    std::vector<cQRSegment> kanji = segmentsOf("\xE6\xBC\xA2\xE5\xAD\x97", "--mode kanji");
    ASSERT_EQ(kanji.size(), 1u);
    EXPECT_EQ(kanji[0].mode, QR_MODE_KANJI);
    EXPECT_STREQ(kanji[0].charset, "SHIFT_JIS");
    EXPECT_EQ(kanji[0].bytes, "\x8A\xBF\x8E\x9A");
}

TEST(cQRImage, RefusesStreamsThatDoNotFitTheWorkBuffer) {
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture("KIVO2 large modules", "--module 8", fixture));
    ASSERT_GT(static_cast<long long>(fixture.width) * fixture.height, 20LL * fixture.stream.size());

    struct cRefusal {
        const char* title;
        int width, height;
        std::string stream;
    } cases[] = {
        {"image of more pixels than 20 times the stream", fixture.width, fixture.height, fixture.stream},
        {"stream inflating past 20 times its length", 16, 16, fixture.stream},
        {"image larger than the work buffer", 2000, 2000, zlibCompress(std::string(100, '\xFF'))},
        {"zero width", 0, 10, zlibCompress(std::string(100, '\xFF'))},
        {"negative height", 10, -10, zlibCompress(std::string(100, '\xFF'))},
        {"size product overflows", 65536, 65536, zlibCompress(std::string(100, '\xFF'))},
        {"not zlib data", 2, 2, "plain text"},
        {"empty stream", 2, 2, ""},
        {"truncated stream", 10, 10, zlibCompress(std::string(100, '\xFF')).substr(0, 6)},
    };
    for (const cRefusal& c : cases) {
        cQRImage image("label", "002-3", c.width, c.height);
        cDecodeRun run = runDecode(image, c.stream);
        EXPECT_FALSE(run.ok) << c.title;
        EXPECT_EQ(run.out + run.err, "") << c.title;
        EXPECT_EQ(image.textLen, 0) << c.title;
        EXPECT_EQ(image.text.bytesBuf, nullptr) << c.title;
        EXPECT_EQ(image.pixels.bytesBuf, nullptr) << c.title;
    }
    cQRImage image("", "002-3", 10, 10);
    EXPECT_FALSE(image.decode(nullptr, 10));
}

TEST(cQRImage, ImageWithoutSymbolWritesOneErrorLine) {
    // Noise, which does not compress, so the image fits the work buffer.
    std::string noise(48 * 48, '\0');
    unsigned seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
    // A symbol whose data region was wiped: its finder patterns are found, its data cannot be corrected.
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture("KIVO2 a symbol beyond repair", "--compress none", fixture));
    std::string wiped = fixture.stream;
    for (int y = fixture.height / 3; y < fixture.height * 2 / 3; y++)
        for (int x = fixture.width / 3; x < fixture.width; x++) wiped[y * fixture.width + x] = '\xFF';
    struct cNoSymbol {
        int width, height;
        std::string raw;
    } cases[] = {{48, 48, noise}, {fixture.width, fixture.height, wiped}};
    for (const cNoSymbol& c : cases) {
        std::string stream = zlibCompress(c.raw);
        ASSERT_LE(c.raw.size(), 20 * stream.size());
        cQRImage image("", "003-1", c.width, c.height);
        cDecodeRun run = runDecode(image, stream);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(image.text.bytesBuf, nullptr);
        EXPECT_EQ(image.textLen, 0);
        EXPECT_EQ(image.pixels.bytesLen, c.width * c.height);  // the inflated pixels are kept all the same
    }
}

TEST(cQRImage, MissingPixelsReadAsBlack) {
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture("KIVO2 short stream", "--margin 6 --compress none", fixture));
    // Leave out the last two rows of the quiet zone: they read as black, the symbol still decodes.
    std::string shortRaw = fixture.stream.substr(0, fixture.stream.size() - 2 * fixture.width);
    cQRImage image("", "004-1", fixture.width, fixture.height);
    cDecodeRun run = runDecode(image, zlibCompress(shortRaw));
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_EQ(text(image.text), "KIVO2 short stream");
    // The pixels the reader read: the inflated bytes, then zeros up to width x height.
    ASSERT_EQ(image.pixels.bytesLen, fixture.width * fixture.height);
    EXPECT_EQ(std::string(image.pixels.bytesBuf, image.pixels.bytesLen),
              shortRaw + std::string(2 * fixture.width, '\0'));
}

// A stream that inflates to more than the image: only the image's own bytes are kept, while the limit of
// 20 times the stream length still counts every byte produced. Trailing bytes after the compressed data
// are ignored by inflation, so they set the stream length without changing what it inflates to.
TEST(cQRImage, InflationLimitCountsTheBytesPastTheImage) {
    const std::string data = "KIVO2 more bytes than pixels";
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture(data, "--compress none", fixture));
    const std::string& raw = fixture.stream;
    auto paddedTo = [](std::string stream, size_t length) {
        EXPECT_LE(stream.size(), length);
        stream.resize(std::max(stream.size(), length), '\x5A');
        return stream;
    };
    const size_t extra = 400000 - raw.size() % 20;  // white bytes after the image: 20 x k bytes in all
    const std::string exact = raw + std::string(extra, '\xFF');
    const std::string oneMore = exact + '\xFF';
    ASSERT_EQ(exact.size() % 20, 0u);
    const std::string withDictionary = deflateWith(raw, 9, 15, "KIVO");
    const struct {
        const char* title;
        std::string stream;
        bool decodes;
    } cases[] = {
        {"exactly 20 times the stream", paddedTo(zlibCompress(exact), exact.size() / 20), true},
        {"gzip, exactly 20 times", paddedTo(gzipCompress(exact), exact.size() / 20), true},
        {"one byte more than 20 times", paddedTo(zlibCompress(oneMore), exact.size() / 20), false},
        {"preset dictionary", withDictionary, false},
    };
    for (const auto& c : cases) {
        cQRImage image("", "006-1", fixture.width, fixture.height);
        cDecodeRun run = runDecode(image, c.stream);
        EXPECT_EQ(run.ok, c.decodes) << c.title << ": " << run.err;
        if (c.decodes) {
            EXPECT_EQ(text(image.text), data) << c.title;
            EXPECT_EQ(run.out, data + "\n") << c.title;
            EXPECT_EQ(std::string(image.pixels.bytesBuf, image.pixels.bytesLen), raw) << c.title;
        } else {
            EXPECT_EQ(run.out + run.err, "") << c.title;
            EXPECT_EQ(image.pixels.bytesBuf, nullptr) << c.title;
        }
    }
}

// The reader takes at most 4096 x 4096 pixels. A larger image fails as an invalid size once its stream
// has inflated within the limit, without its pixels ever being kept; one whose stream does not inflate
// fails silently, as any such stream does.
TEST(cQRImage, ImagesAboveTheSizeLimitAreNotRead) {
    const std::string white = zlibCompress(std::string(100, '\xFF'));
    const struct {
        const char* title;
        int width, height;
        std::string stream;
        const char* err;
    } cases[] = {
        {"one row over the limit", 4096, 4097, white + std::string(4096 * 4097 / 20 + 1, '\x5A'),
         "Error: invalid image size\n"},
        {"width over the limit", 16777217, 1, white + std::string(16777217 / 20 + 1, '\x5A'),
         "Error: invalid image size\n"},
        {"over the limit, not zlib", 4096, 4097, std::string(4096 * 4097 / 20 + 1, '\x5A'), ""},
        {"at the limit, read", 4096, 4096, white + std::string(4096 * 4096 / 20, '\x5A'),
         "Error: no QR code found\n"},
    };
    for (const auto& c : cases) {
        cQRImage image("", "007-1", c.width, c.height);
        cDecodeRun run = runDecode(image, c.stream);
        EXPECT_FALSE(run.ok) << c.title;
        EXPECT_EQ(run.out, "") << c.title;
        EXPECT_EQ(run.err, c.err) << c.title;
        const bool read = c.width * static_cast<long long>(c.height) <= 4096 * 4096 && *c.err;
        EXPECT_EQ(image.pixels.bytesLen, read ? c.width * c.height : 0) << c.title;
    }
}

// decodeIfLight with a trial of 4 KiB: finishes a decode whose outcome shows there with no work for the
// reader, inflates a small image for the reader, leaves the rest untouched; whatever it does, the outcome
// is decodeQuietly's on a record of its own.
TEST(cQRImage, LightDecodeEndsAsTheWholeDecode) {
    cQrFixture small, large;
    ASSERT_TRUE(makeQrFixture("KIVO2 light", "", small));
    ASSERT_TRUE(makeQrFixture("KIVO2 light", "--module 4", large));
    ASSERT_LE(small.width * small.height, 4096);
    ASSERT_GT(large.width * large.height, 4096);
    const int wide = 4097, high = 4096;  // one column more than the reader takes
    const size_t oversizedLen = static_cast<size_t>(wide) * high / 20 + 1;
    auto padded = [](std::string stream, size_t length) {
        stream.resize(std::max(stream.size(), length), '\0');
        return stream;
    };
    const std::string zeros = zlibCompress(std::string(static_cast<size_t>(wide) * high, '\0'));
    // 200 x 200 images whose 2,001-byte streams fail only past the trial's output: a checksum wrong after
    // 40,000 bytes, one byte more than 20 times the stream.
    std::string badCheck = zlibCompress(std::string(200 * 200, '\xFF'));
    badCheck.back() ^= 1;
    const std::string tooLong = zlibCompress(std::string(20 * 2001 + 1, '\xFF'));
    typedef cQRImage::cLightStep step;
    const struct {
        const char* title;
        int width, height;
        std::string stream;
        step expected;
    } cases[] = {
        {"no stream", 2, 2, "", step::finished},
        {"not zlib data", 2, 2, "plain text", step::finished},
        {"zlib header then garbage", 2, 2, std::string("\x78\x9c", 2) + "damaged", step::finished},
        {"inflates to nothing", 2, 2, zlibCompress(""), step::finished},
        {"larger than its stream allows", 900, 900, zlibCompress("x"), step::finished},
        {"too large to read, inflates within the trial", wide, high, padded(zlibCompress("x"), oversizedLen),
         step::finished},
        {"too large to read, inflates past the trial", wide, high, padded(zeros, oversizedLen), step::untouched},
        {"too large to read, cut short past the trial", wide, high, padded(zeros.substr(0, zeros.size() / 2),
         oversizedLen), step::untouched},
        {"small blank image", 8, 8, zlibCompress(std::string(64, '\xFF')), step::inflated},
        {"4096 pixels, short stream", 64, 64, padded(zlibCompress(std::string(100, '\xFF')), 300), step::inflated},
        {"larger image, short stream", 100, 100, padded(zlibCompress(std::string(100, '\xFF')), 600),
         step::untouched},
        {"checksum wrong past the trial's output", 200, 200, padded(badCheck, 2001), step::untouched},
        {"too long past the trial's output", 200, 200, padded(tooLong, 2001), step::untouched},
        {"small symbol", small.width, small.height, small.stream, step::inflated},
        {"larger symbol", large.width, large.height, padded(large.stream, large.width * large.height / 20 + 1),
         step::untouched},
    };
    for (const auto& c : cases) {
        const char* stream = c.stream.empty() ? nullptr : c.stream.data();
        const int len = static_cast<int>(c.stream.size());
        cQRImage whole("", "001-1", c.width, c.height);
        cQrReading expected;
        const bool expectedOk = whole.decodeQuietly(stream, len, expected);

        cQRImage light("", "001-1", c.width, c.height);
        cQrReading reading;
        reading.text = "untouched";
        bool ok = false;
        step taken = light.decodeIfLight(stream, len, 4096, 4096, reading, ok);
        EXPECT_EQ(static_cast<int>(taken), static_cast<int>(c.expected)) << c.title;
        if (taken == step::inflated) {
            EXPECT_EQ(light.pixels.bytesLen, c.width * c.height) << c.title;
            ok = light.readInflated(reading);
        } else if (taken == step::untouched) {
            EXPECT_EQ(reading.text, "untouched") << c.title;
            EXPECT_EQ(light.pixels.bytesLen, 0) << c.title;
            ok = light.decodeQuietly(stream, len, reading);
        }
        EXPECT_EQ(ok, expectedOk) << c.title;
        EXPECT_EQ(reading.ran, expected.ran) << c.title;
        EXPECT_EQ(reading.ok, expected.ok) << c.title;
        EXPECT_EQ(reading.text, expected.text) << c.title;
        EXPECT_EQ(text(light.text), text(whole.text)) << c.title;
        if (std::string(c.title).find("symbol") != std::string::npos) {
            EXPECT_EQ(text(light.text), "KIVO2 light") << c.title;
        }
    }
}

TEST(cQRImage, ConstructorCopiesTexts) {
    cQRImage image(nullptr, "012-2", 33, 44);
    EXPECT_EQ(image.label.strLen, 0);
    EXPECT_EQ(image.name.compare("012-2"), 0);
    EXPECT_EQ(image.width, 33);
    EXPECT_EQ(image.height, 44);
    EXPECT_EQ(image.textLen, 0);
    EXPECT_EQ(image.pixels.bytesBuf, nullptr);
    cQRImage labelled("a label", "", 1, 1);
    EXPECT_EQ(labelled.label.compare("a label"), 0);
    EXPECT_EQ(labelled.name.strLen, 0);
}

TEST(decodeQrImage, FailureLeavesTheOutputsUntouched) {
    std::string white(30 * 30, '\xFF');
    char sentinel = 'x';
    char* text = &sentinel;
    int textLen = -7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decodeQrImage(30, 30, white.data(), &text, &textLen));
    EXPECT_FALSE(decodeQrImage(0, 30, white.data(), &text, &textLen));
    EXPECT_FALSE(decodeQrImage(30, 30, nullptr, &text, &textLen));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, &sentinel);
    EXPECT_EQ(textLen, -7);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Error: no QR code found\nError: invalid image size\nError: invalid image size\n");
}

TEST(decodeQrImage, ReturnsTheTextWithATrailingZero) {
    cQrFixture fixture;
    ASSERT_TRUE(makeQrFixture(std::string("A\x00\xFE", 3), "--mode 8bit --compress none", fixture));
    char* text = nullptr;
    int textLen = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(decodeQrImage(fixture.width, fixture.height, fixture.stream.data(), &text, &textLen));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("A\x00\xFE\n", 4));
    ASSERT_EQ(textLen, 3);
    EXPECT_EQ(std::string(text, 4), std::string("A\x00\xFE\x00", 4));
    delete[] text;
}

TEST(BufferBitmapSource, RowsAndMatrix) {
    cBytes pixels("abcdefghijkl", 12);  // 4 x 3
    BufferBitmapSource source(4, 3, pixels);
    EXPECT_EQ(source.getWidth(), 4);
    EXPECT_EQ(source.getHeight(), 3);
    EXPECT_EQ(source.getMatrix(), pixels.bytesBuf);  // shared, not copied

    cBytes row;
    const char* bytes = source.getRow(1, row);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes, row.bytesBuf);
    EXPECT_EQ(std::string(row.bytesBuf, row.bytesLen), "efgh");
    cBytes longer("0123456789", 10);
    source.getRow(2, longer);
    EXPECT_EQ(std::string(longer.bytesBuf, longer.bytesLen), "ijkl456789");  // filled from its start

    for (int y : {-1, 3}) {
        testing::internal::CaptureStderr();
        cBytes untouched;
        EXPECT_EQ(source.getRow(y, untouched), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR, attempted to read row " + std::to_string(y) + " of a 3 height image.\n");
        EXPECT_EQ(untouched.bytesBuf, nullptr);
    }
}

TEST(BufferBitmapSource, BufferTooShortGivesAnEmptySource) {
    cBytes pixels("abcdefghijk", 11);  // one byte short of 4 x 3
    BufferBitmapSource source(4, 3, pixels);
    EXPECT_EQ(source.getWidth(), 0);
    EXPECT_EQ(source.getHeight(), 0);
    EXPECT_EQ(static_cast<const ZXing::ImageView&>(source).width(), 0);  // what the decoder sees
    EXPECT_EQ(source.getMatrix(), nullptr);
    testing::internal::CaptureStderr();
    cBytes row;
    EXPECT_EQ(source.getRow(0, row), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR, attempted to read row 0 of a 0 height image.\n");
}

}  // namespace
