// Page payload parsing: elements, digest coverage, identifiers, signature records and failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/verify/pageTestSupport.h"
#include "verify/cDerQRInfo.h"
#include "verify/cQRPage.h"

using namespace pagetest;

namespace {

// Expected message texts, each compared exactly with page.message: the first by cases whose input
// cannot be inflated, the second by cases whose elements overrun or are cut short, the third by
// cases whose digest does not match.
const char* kUnzipFailed = "分頁內容解壓縮失敗!";
const char* kScanFailed = "本頁-QR文件承載資料解析失敗";
const char* kDigestFailed = "分頁內容摘要值驗證失敗!";

// A 16-byte identifier whose first and last bytes are above 0x7F, so the expected uppercase hex
// text "A0…FF" also shows that these bytes are read unsigned.
std::string docId16() { return bytes({0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF}); }

// Content elements 5F01 to 5F06 in tag order; the 5F04 value 3, 0x81, 0xFE is read back as
// totalPages 3 and the two bytes 0x81 and 0xFE.
std::string standardHead(const std::string& html = "<html><body>p</body></html>") {
    return tlv(0x5F01, docId16()) + tlv(0x5F02, bytes({7})) + tlv(0x5F03, "c3") +
           tlv(0x5F04, bytes({3, 0x81, 0xFE})) + tlv(0x5F05, "c5") + tlv(0x5F06, html);
}

std::string record(unsigned tag, const std::string& body) { return tlv(tag, body); }

// A CA record 7F45 with signing time, signature value, issuer name and serial number but no 5F53,
// so hasCertificate stays false while the other four flags are set.
std::string caRecord() {
    return record(0x7F45, tlv(0x5F51, bytes({1, 0x8B, 0xCF, 0xE5, 0x68, 0x00})) + tlv(0x5F52, std::string(64, 'S')) +
                              tlv(0x5F54, "CN=Test CA,C=TW") + tlv(0x5F55, bytes({0x01, 0x23})));
}

// head, then 5F40 kind, 5F41 digest of head, then the given records.
std::string signedPayload(const std::string& head, int kind, const std::string& records) {
    // Only `head` is hashed, so anything placed in `records` sits outside the digest; 5F40 holds
    // the single byte `kind`, which the parse reports as signKind.
    return head + tlv(0x5F40, bytes({kind})) + tlv(0x5F41, digestBlock(head)) + records;
}

// The value bytes of a decoded element view, or empty when the view points at nothing.
std::string value(const cDerAny& e) { return e.valueData ? std::string(e.valueData, e.valueLen) : std::string(); }

struct PayloadCase {
    std::string name;
    std::string compressed;  // handed to parsePayload as it stands
    bool result;
    const char* message;  // expected message; nullptr: empty
    std::function<void(const cQRPage&)> check;
};

TEST(payloadParse, Table) {
    const std::string head = standardHead();
    // The reference page: head, kind 0x50, the digest block of head, a user record 7F42 holding
    // only a signing time, then the CA record; no 7F43 is given, so the AP record stays absent.
    const std::string full = signedPayload(head, 0x50, record(0x7F42, tlv(0x5F51, bytes({1}))) + caRecord());
    // Elements under tags other than the page's own; the two cases using them expect them to be
    // digested when they come before 5F40 and skipped without failure when they come after it.
    const std::string otherBefore = tlv(0x5F07, "x") + tlv(0x7F46, "") + tlv(0x30, bytes({2, 1, 5})) +
                                    tlv(0x9F01, "y");
    // Its inflated size exceeds 30 times its compressed size, so the ratio case must be refused
    // with the decompression message even though the zlib data is well formed.
    std::string big(4000, 'A');  // compresses far better than 30:1

    // The lambdas capture head and full by reference; that is valid because the loop that calls
    // them runs in this same scope.
    std::vector<PayloadCase> cases = {
        {"complete page", zlibCompress(full), true, nullptr,
         [&](const cQRPage& p) {
             EXPECT_EQ(text(p.payload), full);
             EXPECT_EQ(text(p.documentId), "A00102030405060708090A0B0C0D0EFF");
             EXPECT_EQ(p.tag5F02, 7);
             EXPECT_EQ(text(p.tag5F03), "c3");
             EXPECT_EQ(p.totalPages, 3);
             EXPECT_EQ(p.tag5F04Byte1, 0x81);  // bytes above 127 read unsigned
             EXPECT_EQ(p.tag5F04Byte2, 0xFE);
             EXPECT_EQ(text(p.tag5F05), "c5");
             // pageHtml is compared as a C string, so its buffer must end in a zero byte after the
             // value.
             EXPECT_STREQ(p.pageHtml.bytesBuf, "<html><body>p</body></html>");
             EXPECT_EQ(p.signKind, 0x50);
             EXPECT_EQ(text(p.digestInfo), digestBlock(head));
             // payloadDigest holds the bare 32-byte SHA-256 of head, while digestInfo above holds
             // the whole 51-byte 5F41 value, prefix included.
             EXPECT_EQ(text(p.payloadDigest), sha256(head));
             EXPECT_TRUE(p.userSign.hasSigningTime);
             EXPECT_FALSE(p.apSign.hasSigningTime);
             EXPECT_EQ(p.apSign.tlvLen, 0);  // absent record
             EXPECT_TRUE(p.caSign.hasSigningTime && p.caSign.hasSignatureValue && p.caSign.hasIssuerName &&
                         p.caSign.hasSerialNumber);
             EXPECT_FALSE(p.caSign.hasCertificate);
             EXPECT_EQ(value(p.caSign.issuerName), "CN=Test CA,C=TW");
             // The record views point into the record's own payload copy.
             EXPECT_GE(p.caSign.tlvData, p.payload.bytesBuf);
             EXPECT_LT(p.caSign.tlvData, p.payload.bytesBuf + p.payload.bytesLen);
             // A parsed page keeps qrState 0, unlike the -1 set by setNoQr.
             EXPECT_EQ(p.qrState, 0);
         }},
        {"gzip payload", gzipCompress(full), true, nullptr,
         [&](const cQRPage& p) { EXPECT_EQ(text(p.payload), full); }},
        {"no 5F40: nothing compared", zlibCompress(head + tlv(0x5F41, "short")), true, nullptr,
         [](const cQRPage& p) {
             // Without any 5F40 no digest is taken, so a 5F41 of any length passes and signKind
             // stays zero.
             EXPECT_EQ(p.payloadDigest.bytesLen, 0);
             EXPECT_EQ(p.signKind, 0);
         }},
        {"two 5F40: the later one decides",
         zlibCompress(head + tlv(0x5F40, bytes({0x11})) + tlv(0x5F03, "z") + tlv(0x5F40, bytes({0x90})) +
                      tlv(0x5F41, digestBlock(head + tlv(0x5F40, bytes({0x11})) + tlv(0x5F03, "z"))) + caRecord()),
         true, nullptr,
         [](const cQRPage& p) {
             // The digest here covers everything before the last 5F40, including the first 5F40
             // and the 5F03 after it, which replaces "c3".
             EXPECT_EQ(p.signKind, 0x90);
             EXPECT_EQ(text(p.tag5F03), "z");
         }},
        {"5F40 first: the digest covers no byte", zlibCompress(signedPayload("", 0x10, "")), true, nullptr,
         [](const cQRPage& p) { EXPECT_EQ(text(p.payloadDigest), sha256("")); }},
        {"other elements before 5F40 are digested", zlibCompress(signedPayload(head + otherBefore, 0x50, "")), true,
         nullptr, nullptr},
        {"other elements after 5F40 are not digested",
         zlibCompress(signedPayload(head, 0x50, otherBefore + caRecord())), true, nullptr, nullptr},
        {"elements in any order, repeated ones replace",
         zlibCompress(signedPayload(tlv(0x5F06, "old") + tlv(0x5F04, bytes({1, 0, 0})) + tlv(0x5F06, "new"), 0x50,
                                    caRecord())),
         true, nullptr, [](const cQRPage& p) { EXPECT_STREQ(p.pageHtml.bytesBuf, "new"); }},
        // Content behind the last 5F40 is outside the digest: it fails like a changed page, even though
        // the digest of the bytes before 5F40 matches the digest block.
        {"content between 5F40 and 5F41",
         zlibCompress(head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F06, "new") + tlv(0x5F41, digestBlock(head))),
         false, kDigestFailed, [&](const cQRPage& p) { EXPECT_EQ(text(p.payloadDigest), sha256(head)); }},
        {"content behind a second 5F40",
         zlibCompress(head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F40, bytes({0x50})) + tlv(0x5F04, bytes({9, 0, 0})) +
                      tlv(0x5F41, digestBlock(head + tlv(0x5F40, bytes({0x50}))))),
         false, kDigestFailed, nullptr},
        {"17-byte identifier with leading zero", zlibCompress(tlv(0x5F01, std::string(1, '\0') + docId16())), true,
         nullptr, [](const cQRPage& p) { EXPECT_EQ(text(p.documentId), "A00102030405060708090A0B0C0D0EFF"); }},
        {"17-byte identifier with leading one", zlibCompress(tlv(0x5F01, "\x01" + docId16())), true, nullptr,
         [](const cQRPage& p) { EXPECT_EQ(text(p.documentId), "01A00102030405060708090A0B0C0D0EFF"); }},
        {"empty and short values read as zero",
         zlibCompress(tlv(0x5F01, "") + tlv(0x5F02, "") + tlv(0x5F04, bytes({9})) + tlv(0x5F40, "") +
                      tlv(0x5F41, std::string(51, 'x'))),
         false, kDigestFailed,
         [](const cQRPage& p) {
             // An empty 5F01 leaves documentId empty and empty values read as zero; a one-byte
             // 5F04 sets totalPages to 9 and both later bytes to 0. Because a 5F40 is present, the
             // 51 bytes of 'x' are compared and fail.
             EXPECT_EQ(p.documentId.bytesLen, 0);
             EXPECT_EQ(p.tag5F02, 0);
             EXPECT_EQ(p.totalPages, 9);
             EXPECT_EQ(p.tag5F04Byte1, 0);
             EXPECT_EQ(p.tag5F04Byte2, 0);
             EXPECT_EQ(p.signKind, 0);
         }},
        {"digest mismatch", zlibCompress(standardHead("<p>changed</p>") + tlv(0x5F40, bytes({0x50})) +
                                         tlv(0x5F41, digestBlock(head))),
         false, kDigestFailed, nullptr},
        {"5F41 shorter than the digest", zlibCompress(head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F41, sha256(head).substr(1))),
         false, kDigestFailed, nullptr},
        {"5F41 holding the bare digest", zlibCompress(head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F41, sha256(head))),
         true, nullptr, nullptr},
        {"not compressed", full, false, kUnzipFailed, [](const cQRPage& p) { EXPECT_EQ(p.payload.bytesLen, 0); }},
        {"decompresses to nothing", zlibCompress(""), false, kUnzipFailed, nullptr},
        {"more than 30 times its compressed size", zlibCompress(big), false, kUnzipFailed, nullptr},
        {"truncated compressed data", zlibCompress(full).substr(0, 20), false, kUnzipFailed, nullptr},
        {"element overruns the payload", zlibCompress(head + bytes({0x5F, 0x06, 0x10, 'a'})), false, kScanFailed,
         [](const cQRPage& p) { EXPECT_EQ(p.totalPages, 3); }},
        {"long length overruns the payload", zlibCompress(bytes({0x5F, 0x06, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 'a'})), false,
         kScanFailed, nullptr},
        {"truncated tag at the end", zlibCompress(head + bytes({0x5F})), false, kScanFailed, nullptr},
        {"invalid CA record stops the parse",
         zlibCompress(head + record(0x7F45, tlv(0x5F52, "s") + tlv(0x5F51, "t")) + tlv(0x5F03, "after")), false,
         "本頁-NORU認證簽章資訊解析失敗!",
         [](const cQRPage& p) {
             // A record that fails to decode ends the scan at once: fields set earlier keep their
             // values and later elements are never read.
             EXPECT_EQ(p.totalPages, 3);            // set before the record
             EXPECT_EQ(text(p.tag5F03), "c3");      // the element after it was not read
             // The flag set by the 5F52 that came first survives the failure on the 5F51 that
             // follows it.
             EXPECT_TRUE(p.caSign.hasSignatureValue);
         }},
        {"invalid user record", zlibCompress(record(0x7F42, "\x30\x00")), false, "本頁-使用者簽章資訊解析失敗!", nullptr},
        {"invalid AP record", zlibCompress(record(0x7F43, tlv(0x5F51, "a") + tlv(0x5F51, "b"))), false,
         "本頁-企業AP簽章資訊解析失敗!", nullptr},
        {"invalid countersignature record", zlibCompress(record(0x7F44, tlv(0x5F56, "a"))), false,
         "本頁-企業AP加簽簽章資訊解析失敗!", nullptr},
    };
    // Any content element appended behind the signature records.
    for (unsigned number = 1; number <= 6; number++) {
        // Tags 0x5F01 to 0x5F06 placed behind the records, where the digest does not reach; each
        // must fail with the digest message although the digest of head still matches.
        std::string appended = full + tlv(0x5F00 + number, bytes({1, 0, 0}));
        cases.push_back({"appended 5F0" + std::to_string(number), zlibCompress(appended), false, kDigestFailed,
                         [&](const cQRPage& p) {
                             // The digest is still that of head: the appended element changes no
                             // digested byte, yet the page is refused.
                             EXPECT_EQ(text(p.payloadDigest), sha256(head));
                             EXPECT_TRUE(p.caSign.hasSigningTime);  // the records before it were read
                         }});
    }
    // Each row gets a fresh cQRPage, so no state carries over from one case to the next.
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        cQRPage page;
        EXPECT_EQ(page.parsePayload(c.compressed.data(), static_cast<int>(c.compressed.size())), c.result);
        // For rows with a null expected message, the parse must leave message empty.
        EXPECT_EQ(text(page.message), c.message ? c.message : "");
        if (c.check) c.check(page);
    }
}

// All 32 digest bytes at the end of the 5F41 block are compared, and none of the 19 bytes before them:
// one changed byte anywhere in the digest fails the page, one changed byte in the prefix does not.
TEST(payloadParse, EveryDigestByteIsCompared) {
    const std::string head = standardHead();
    const std::string block = digestBlock(head);
    // 19 prefix bytes followed by the 32-byte SHA-256 of head.
    ASSERT_EQ(block.size(), 51u);
    struct Case {
        int at;  // byte of the 51-byte block that is changed
        bool result;
    } cases[] = {{0, true}, {18, true}, {19, false}, {19 + 15, false}, {19 + 16, false}, {19 + 30, false},
                 {19 + 31, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        std::string changed = block;
        // Flipping the lowest bit changes exactly one byte. Offsets 0 and 18 fall in the prefix
        // and must still pass; offsets 19 to 50 fall in the digest and must fail.
        changed[static_cast<size_t>(c.at)] = static_cast<char>(changed[static_cast<size_t>(c.at)] ^ 0x01);
        const std::string data = zlibCompress(head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F41, changed) + caRecord());
        cQRPage page;
        EXPECT_EQ(page.parsePayload(data.data(), static_cast<int>(data.size())), c.result);
        EXPECT_EQ(text(page.message), c.result ? "" : kDigestFailed);
    }
}

// A null buffer, or a length of zero or below, returns false without touching message, so the
// earlier text survives.
TEST(payloadParse, MissingDataChangesNothing) {
    cQRPage page;
    page.message.assign("earlier");
    EXPECT_FALSE(page.parsePayload(nullptr, 5));
    std::string data = zlibCompress("x");
    EXPECT_FALSE(page.parsePayload(data.data(), 0));
    EXPECT_FALSE(page.parsePayload(data.data(), -3));
    EXPECT_STREQ(page.message.strBuf, "earlier");
}

TEST(payloadParse, ExactlyThirtyTimesStillInflates) {
    // Stored deflate blocks keep the ratio low; here the output limit is what matters: a payload whose
    // decompressed size is exactly 30 times the compressed size fits the work buffer.
    std::string compressed;
    std::string payload;
    // Tries content lengths until zlib at level 9 gives a compressed size of exactly one thirtieth
    // of the payload; a 3000-byte payload, for instance, would need 100 compressed bytes.
    for (int n = 200; n < 4000; n++) {
        payload = tlv(0x5F06, std::string(static_cast<size_t>(n), 'a'));
        compressed = zlibCompress(payload);
        if (payload.size() == 30 * compressed.size()) break;
    }
    // If no length in the range gives the exact ratio, the boundary cannot be exercised, so the
    // test is skipped instead of failed.
    if (payload.size() != 30 * compressed.size()) GTEST_SKIP() << "no exact 30:1 size found";
    cQRPage page;
    // The payload has no 5F40, so no digest is compared; only the decompression limit decides the
    // result.
    EXPECT_TRUE(page.parsePayload(compressed.data(), static_cast<int>(compressed.size())));
}

// Every truncation and many single-byte changes of a valid payload: whatever the result, the parse stays
// inside its buffers (checked under AddressSanitizer) and a true result always means a matching digest.
TEST(payloadParse, DamagedPayloadsStayInBounds) {
    const std::string head = standardHead();
    const std::string full = signedPayload(
        head, 0x50, record(0x7F42, tlv(0x5F51, bytes({1})) + tlv(0x5F53, std::string(130, 'c'))) + caRecord());
    int accepted = 0;
    // Every prefix, the empty one included; results are ignored, and only staying inside the
    // buffers is checked.
    for (size_t cut = 0; cut < full.size(); cut++) {
        std::string data = zlibCompress(full.substr(0, cut));
        cQRPage page;
        page.parsePayload(data.data(), static_cast<int>(data.size()));
    }
    for (size_t at = 0; at < full.size(); at++) {
        // XOR with 0x01, 0x80 and 0xFF flips the lowest bit, the top bit (which turns a short BER
        // length byte into a long-form marker) and all bits.
        for (int change : {0x01, 0x80, 0xFF}) {
            std::string damaged = full;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            std::string data = zlibCompress(damaged);
            cQRPage page;
            if (page.parsePayload(data.data(), static_cast<int>(data.size()))) {
                accepted++;
                // The compare is checked only when a digest was computed: the last 32 bytes of
                // digestInfo must then equal payloadDigest.
                if (page.payloadDigest.bytesLen == 32) {
                    EXPECT_EQ(text(page.digestInfo).substr(page.digestInfo.bytesLen - 32), text(page.payloadDigest));
                }
            }
        }
    }
    EXPECT_GT(accepted, 0);  // changes inside the signature values, for instance, still parse
}

// Signature record cases, decoded directly.
struct RecordCase {
    const char* name;
    std::string element;
    // The tag number decode is told to expect; the table pairs element 7F42 with 0x1F42, 7F43 with
    // 0x1F43 and so on.
    int tagNumber;
    bool result;
    bool flags[5];  // has signing time, signature value, certificate, issuer name, serial number
};

TEST(signatureRecord, Table) {
    const std::string t = tlv(0x5F51, bytes({1, 2}));
    const std::string s = tlv(0x5F52, "sig");
    const std::string c = tlv(0x5F53, "cert");
    const std::string i = tlv(0x5F54, "CN=x");
    const std::string n = tlv(0x5F55, bytes({9}));
    // A 5F52 before 5F51, a repeated 5F51, an unknown 5F56 or a first byte other than 5F are
    // refused; flags set before a failure stay set.
    RecordCase cases[] = {
        {"empty value", bytes({0x7F, 0x42, 0x00}), 0x1F42, true, {false, false, false, false, false}},
        {"all five in order", record(0x7F42, t + s + c + i + n), 0x1F42, true, {true, true, true, true, true}},
        {"signing time and serial only", record(0x7F43, t + n), 0x1F43, true, {true, false, false, false, true}},
        {"certificate alone", record(0x7F44, c), 0x1F44, true, {false, false, true, false, false}},
        {"signature before signing time", record(0x7F42, s + t), 0x1F42, false, {false, true, false, false, false}},
        {"signing time twice", record(0x7F42, t + t), 0x1F42, false, {true, false, false, false, false}},
        {"unknown sub-element 5F56", record(0x7F42, tlv(0x5F56, "x")), 0x1F42, false, {false, false, false, false, false}},
        {"byte other than 5F", record(0x7F42, t + tlv(0x04, "x")), 0x1F42, false, {true, false, false, false, false}},
        {"trailing lone 5F", record(0x7F42, t + bytes({0x5F})), 0x1F42, false, {true, false, false, false, false}},
        {"sub-element runs past the value", record(0x7F42, t + bytes({0x5F, 0x52, 0x05, 'a'})), 0x1F42, false,
         {true, false, false, false, false}},
        {"expected 7F42, found 7F43", record(0x7F43, t), 0x1F42, false, {false, false, false, false, false}},
        {"record runs past its data", bytes({0x7F, 0x45, 0x05, 0x5F, 0x51}), 0x1F45, false,
         {false, false, false, false, false}},
    };
    for (const RecordCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        cDerQRInfo info;
        EXPECT_EQ(info.decode(rc.element.data(), static_cast<int>(rc.element.size()), rc.tagNumber, 0), rc.result);
        bool got[5] = {info.hasSigningTime, info.hasSignatureValue, info.hasCertificate, info.hasIssuerName,
                       info.hasSerialNumber};
        for (int k = 0; k < 5; k++) EXPECT_EQ(got[k], rc.flags[k]) << "flag " << k;
        // No row, whether it passes or fails, leaves caCovered set after decode.
        EXPECT_FALSE(info.caCovered);
    }
}

TEST(signatureRecord, ViewsPointIntoTheDecodedBuffer) {
    const std::string element =
        record(0x7F45, tlv(0x5F51, bytes({1, 2})) + tlv(0x5F52, "sig") + tlv(0x5F54, "CN=x") + tlv(0x5F55, bytes({9})));
    cDerQRInfo info;
    ASSERT_TRUE(info.decode(element.data(), static_cast<int>(element.size()), 0x1F45, 0));
    // The views point into the caller's buffer rather than a copy, so `element` must stay alive
    // while info is read.
    EXPECT_EQ(info.tlvData, element.data());
    EXPECT_EQ(info.tlvLen, static_cast<int>(element.size()));
    // Three header bytes, 7F 45 and a one-byte length, come before it; its 5 bytes are 5F 51 02 01
    // 02.
    EXPECT_EQ(info.signingTime.tlvData, element.data() + 3);  // the whole 5F51 element
    EXPECT_EQ(info.signingTime.tlvLen, 5);
    EXPECT_EQ(value(info.signatureValue), "sig");
    EXPECT_EQ(value(info.issuerName), "CN=x");
    EXPECT_EQ(info.serialNumber.valueLen, 1);
    // decode leaves userBytes empty and userFlag false.
    EXPECT_EQ(info.userBytes.bytesLen, 0);
    EXPECT_FALSE(info.userFlag);
}

TEST(signatureRecord, RepeatedRecordKeepsEarlierFlags) {
    const std::string head = standardHead();
    const std::string payload = signedPayload(
        head, 0x50, record(0x7F42, tlv(0x5F51, "t") + tlv(0x5F53, "c")) + record(0x7F42, tlv(0x5F55, "n")));
    const std::string data = zlibCompress(payload);
    cQRPage page;
    ASSERT_TRUE(page.parsePayload(data.data(), static_cast<int>(data.size())));
    EXPECT_TRUE(page.userSign.hasSigningTime);
    EXPECT_TRUE(page.userSign.hasCertificate);
    EXPECT_TRUE(page.userSign.hasSerialNumber);
    EXPECT_EQ(page.userSign.tlvLen, 7);  // the later element: 7F 42 04 5F 55 01 6E
}

}  // namespace
