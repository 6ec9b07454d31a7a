// The document checks after the page signatures run in a fixed order and the first that fails decides
// the message: documents that fail two checks at once (and one that fails all five) are reported with
// the earlier check's message, end to end with the local certificate service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/verify/e2eSupport.h"
#include "verify/documentState.h"

namespace {

using namespace e2e;

struct cOrderCase {
    const char* faults;  // '+'-joined faults of tests/verify/check_order_corpus.py
    const char* message;
};

// Every fault alone first, so that each pair below really holds both of its faults; then every pair,
// the earlier check first.
const cOrderCase kCases[] = {
    {"signature", kMsgSignature},
    {"count", kMsgPageCount},
    {"other-document", kMsgReplaced},
    {"attachment", kMsgAttachment},
    {"no-qr", kMsgPartialQr},
    {"signature+count", kMsgSignature},
    {"signature+other-document", kMsgSignature},
    {"signature+attachment", kMsgSignature},
    {"signature+no-qr", kMsgSignature},
    {"count+other-document", kMsgPageCount},
    {"count+attachment", kMsgPageCount},
    {"count+no-qr", kMsgPageCount},
    {"other-document+attachment", kMsgReplaced},
    {"other-document+no-qr", kMsgReplaced},
    {"attachment+no-qr", kMsgAttachment},
    {"signature+count+other-document+attachment+no-qr", kMsgSignature},
};

TEST(E2eCheckOrder, EarlierCheckDecidesTheMessage) {
    cCorpus corpus;
    cTestCertCache cache;
    cLocalCertService service;
    std::string command = std::string(KIVO_SOURCE_DIR) + "/tests/verify/check_order_corpus.py --ca '" +
                          corpus.caDir() + "' --certs '" + corpus.certsDir() + "' --out '" + corpus.outDir() + "'";
    for (const cOrderCase& c : kCases) command += std::string(" '") + c.faults + "'";
    ASSERT_EQ(runPython(command), 0);
    ASSERT_TRUE(service.start(corpus.certsDir()));
    service.setEnvironment();

    for (const cOrderCase& c : kCases) {
        SCOPED_TRACE(c.faults);
        cWindowRun run = runLikeWindow(corpus.pdf(c.faults));
        EXPECT_TRUE(run.verified);
        EXPECT_EQ(run.pageCount, 3);
        EXPECT_EQ(getPageCount(), 3);
        EXPECT_EQ(run.message, c.message);
    }
}

}  // namespace
