// A close (the cancel check answering true) ends a transfer in every phase within half a second, as a
// failed transfer that leaves nothing behind: no certificate in the cache, no downloaded file. A check that
// already answers true lets no transfer begin; an answer that completes as the close arrives is dropped.
#include "certservice/certCache.h"
#include "certservice/certQuery.h"
#include "certservice/certServiceResult.h"
#include "certservice/certTransport.h"
#include "certservice/hostLookup.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/serviceFixture.h"
#include "tests/certservice/stalledLookup.h"
#include "tests/certservice/testCertificates.h"
#include "tests/certservice/transferPhases.h"
#include "tests/certservice/transferStop.h"
#include "util/cBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace transferPhases;
using std::chrono::milliseconds;

const char kQueryPath[] = "/KIVOService/QueryCertificate.service";
const char kFilePath[] = "/files/KIVO.pkg";

class certTransferStop : public cServiceFixture {
protected:
    cStalledLookup lookup;  // released before the service and folders go (the fixture's members end last)
    std::string target;     // the download's file, which holds "old content" before every transfer

    void SetUp() override {
        cServiceFixture::SetUp();
        if (HasFatalFailure()) return;
        target = files.file("got");
        resetOutputs();
    }

    void resetOutputs() {
        memset(out, '#', sizeof out);
        std::filesystem::remove_all(cache.dir());
        std::ofstream(target, std::ios::trunc) << "old content";
    }

    // The query asked of base + the query path, or the download of base + the file path.
    int transfer(bool query, const std::string& base) {
        if (!query) return downloadToFile((base + kFilePath).c_str(), target.c_str());
        cScopedEnv url("KIVO_CERT_SERVICE_URL", (base + kQueryPath).c_str());
        return queryCertificate(&issuer, &serial, out);
    }

    // Nothing of a failed transfer is left: no certificate text, no cache file, the download's file as it was.
    void expectNothingLeft() {
        bool untouched = true;
        for (char c : out) untouched = untouched && c == '#';
        EXPECT_TRUE(untouched);
        EXPECT_FALSE(std::filesystem::exists(cache.dir()));
        EXPECT_EQ(readWholeFile(target), "old content");
    }

    int requestCount() const { return static_cast<int>(service.requests().size()); }
};

// One row per phase: the peer that holds the transfer there, a count that grows (or a level that rises)
// once the phase is under way, and the count of attempts that reached the peer (lookups, connections,
// requests). A watcher turns the close true the moment the phase is under way, or holds the phase 600 ms
// first and counts the transport's checks meanwhile (they come every 100 ms, so at least 3). The transfer
// must end within 0.5 s of the close, after one attempt. Without a close, a stalled lookup is bounded by the
// 3-second connect limit. A lookup that a close or the limit walked away from is left to finish on its own;
// the stall is let go after each row, so the next row's lookup is a new one.
TEST_F(certTransferStop, ACloseEndsTheTransferInEveryPhase) {
    cFullListener full;
    cSilentListener silent;
    ASSERT_NE(full.port, 0);
    ASSERT_NE(silent.port, 0);
    std::string stalledBase = "https://" + std::string(kStalledHost) + ":" + std::to_string(service.port);
    auto lookups = [&] { return lookup.begun(); };
    auto connecting = [&] { return full.connecting(); };
    auto accepted = [&] { return silent.accepted(); };
    auto requests = [&] { return requestCount(); };
    auto answers = [&] { return static_cast<int>(service.answersSent()); };
    struct cPhase {
        const char* name;
        std::string base;
        std::function<int()> reached;   // null: no close
        std::function<int()> attempts;  // null: not counted
    } phases[] = {
        {"lookup", stalledBase, lookups, lookups},
        {"connect", "https://127.0.0.1:" + std::to_string(full.port), connecting, nullptr},
        {"TLS handshake", "https://127.0.0.1:" + std::to_string(silent.port), accepted, accepted},
        {"waiting for the answer", service.baseUrl + "/hold", requests, requests},
        {"receiving", service.baseUrl + "/stall", answers, requests},
        {"lookup without a close", stalledBase, nullptr, lookups},
    };
    const milliseconds kHeld(600);
    for (const cPhase& phase : phases) {
        for (int variant = 0; variant < 3; variant++) {
            bool query = variant != 1;
            milliseconds hold(variant == 2 ? kHeld : milliseconds(0));
            bool close = phase.reached != nullptr;
            if (!close && variant == 2) continue;
            SCOPED_TRACE(std::string(phase.name) + (query ? ", query" : ", download") +
                         (hold.count() ? ", held" : ""));
            resetOutputs();
            // A connection request that an earlier row's close dropped does not linger.
            ASSERT_TRUE(waitFor([&] { return full.connecting() == 0; }, milliseconds(2000)));
            int attemptsBefore = phase.attempts ? phase.attempts() : 0;
            int reachedBefore = phase.reached ? phase.reached() : 0;
            auto started = std::chrono::steady_clock::now();
            int result;
            double afterClose = -1;
            int heldChecks = 0;
            {
                cTransferStop stop([&] { return close && phase.reached() > reachedBefore; }, hold);
                result = transfer(query, phase.base);
                afterClose = stop.watch.secondsSinceClose();
                heldChecks = stop.watch.checksWhileHeld();
                EXPECT_EQ(stop.watch.closed(), close);
            }
            double seconds = secondsSince(started);
            std::cout << phase.name << (query ? ", query: " : ", download: ") << seconds << " s in all";
            if (close) std::cout << ", " << afterClose << " s after the close";
            if (hold.count()) std::cout << ", " << heldChecks << " checks while held";
            std::cout << std::endl;
            if (close) {
                EXPECT_EQ(result, CERTSVC_ERR_TRANSFER);
                EXPECT_LT(afterClose, 0.5);
                if (hold.count()) {
                    EXPECT_GE(heldChecks, 3);
                }
            } else {
                EXPECT_TRUE(result == CERTSVC_ERR_TRANSFER || result == CERTSVC_ERR_UNREACHABLE) << result;
                EXPECT_GE(seconds, 2.9);
                EXPECT_LE(seconds, 4.0);
            }
            if (phase.attempts) {
                EXPECT_EQ(phase.attempts() - attemptsBefore, 1);
            }
            expectNothingLeft();
            lookup.release();
            EXPECT_TRUE(waitFor([] { return lookupsUnderWay() == 0; }, milliseconds(5000)));
            lookup.hold();
        }
    }
}

// A second transfer to a name whose lookup still hangs joins that lookup instead of starting another, so a
// name server that hangs costs one waiting thread per name; once the lookup has ended, the next transfer asks
// again (an ended lookup is not remembered).
TEST_F(certTransferStop, ATransferJoinsALookupOfItsNameStillUnderWay) {
    std::string stalledBase = "https://" + std::string(kStalledHost) + ":" + std::to_string(service.port);
    for (bool query : {true, false, true}) {
        cTransferStop stop([] { return true; }, milliseconds(300));
        EXPECT_EQ(transfer(query, stalledBase), CERTSVC_ERR_TRANSFER);
        EXPECT_TRUE(stop.watch.closed());
    }
    EXPECT_EQ(lookup.begun(), 1);
    EXPECT_EQ(lookupsUnderWay(), 1);
    lookup.release();
    ASSERT_TRUE(waitFor([] { return lookupsUnderWay() == 0; }, milliseconds(5000)));
    lookup.hold();
    {
        cTransferStop stop([] { return true; }, milliseconds(300));
        EXPECT_EQ(transfer(true, stalledBase), CERTSVC_ERR_TRANSFER);
    }
    EXPECT_EQ(lookup.begun(), 2);
    expectNothingLeft();
}

// A lookup that ends at the very moment of the close: the check lets the stalled lookup go and answers true
// in one step, so the lookup's thread finishes while the transfer drops it. Neither side may touch the
// lookup's state after the other has freed it (the sanitizer builds see it); repeated many times.
TEST_F(certTransferStop, ALookupEndingAsTheCloseArrivesIsDroppedSafely) {
    std::string stalledBase = "https://" + std::string(kStalledHost) + ":" + std::to_string(service.port);
    for (int round = 0; round < 40; round++) {
        int before = lookup.begun();
        {
            cCheckedStop stop([&] {
                if (lookup.begun() == before) return false;
                lookup.release();
                return true;
            });
            ASSERT_EQ(transfer(round % 2 == 0, stalledBase), CERTSVC_ERR_TRANSFER) << round;
            ASSERT_TRUE(stop.asked());
        }
        ASSERT_TRUE(waitFor([] { return lookupsUnderWay() == 0; }, milliseconds(5000))) << round;
        lookup.hold();
    }
    EXPECT_EQ(lookup.begun(), 40);
    expectNothingLeft();
}

// A check that already answers true lets nothing begin, in either operation: no lookup, no connection and
// no request reach a peer. A check that never answers true changes nothing.
TEST_F(certTransferStop, AStopAskedBeforeTheTransferLetsNothingBegin) {
    cSilentListener silent;
    ASSERT_NE(silent.port, 0);
    std::string bases[] = {"https://" + std::string(kStalledHost) + ":" + std::to_string(service.port),
                           "https://127.0.0.1:" + std::to_string(silent.port), service.baseUrl};
    {
        cCheckedStop stop([] { return true; });
        for (const std::string& base : bases) {
            for (bool query : {true, false}) {
                SCOPED_TRACE(base + (query ? " query" : " download"));
                EXPECT_EQ(transfer(query, base), CERTSVC_ERR_TRANSFER);
                EXPECT_TRUE(transferCancelRequested());
            }
        }
        // A lookup thread or a connection started by mistake shows within a moment.
        auto anything = [&] { return lookup.begun() > 0 || silent.accepted() > 0 || requestCount() > 0; };
        EXPECT_FALSE(waitFor(anything, milliseconds(300)));
        EXPECT_EQ(lookup.begun(), 0);
        EXPECT_EQ(silent.accepted(), 0);
        EXPECT_EQ(requestCount(), 0);
        expectNothingLeft();
    }
    EXPECT_FALSE(transferCancelRequested());
    cCheckedStop never([] { return false; });
    EXPECT_EQ(transfer(true, service.baseUrl), CERTSVC_OK);
    EXPECT_EQ(transfer(false, service.baseUrl), CERTSVC_OK);
    EXPECT_EQ(readWholeFile(target), "package bytes\n");
    EXPECT_EQ(requestCount(), 2);
}

// The service holds its answer; once it has the request, the check lets it go, waits until the whole answer
// has been written to the client, and answers false that once, so that libcurl reads the complete answer in
// its next step; from then on it answers true. The transfer has succeeded by then, yet as the close came
// with it the answer is dropped. The same steps without the close use the answer (the control).
TEST_F(certTransferStop, AnAnswerCompletingAsTheCloseArrivesIsDropped) {
    for (bool close : {true, false}) {
        for (bool query : {true, false}) {
            SCOPED_TRACE(std::string(close ? "close" : "no close") + (query ? ", query" : ", download"));
            resetOutputs();
            service.holdAnswers();
            int requestsBefore = requestCount();
            size_t sentBefore = service.answersSent();
            bool released = false;
            cCheckedStop stop([&] {
                if (released) return close;
                if (requestCount() == requestsBefore) return false;
                service.releaseHeldAnswers();
                EXPECT_TRUE(waitFor([&] { return service.answersSent() > sentBefore; }, milliseconds(5000)));
                std::this_thread::sleep_for(milliseconds(50));
                released = true;
                return false;
            });
            int result = transfer(query, service.baseUrl + "/hold");
            EXPECT_TRUE(released);
            EXPECT_EQ(service.answersSent(), sentBefore + 1);
            if (close) {
                EXPECT_TRUE(stop.asked());
                EXPECT_EQ(result, CERTSVC_ERR_TRANSFER);
                expectNothingLeft();
            } else {
                EXPECT_EQ(result, CERTSVC_OK);
                EXPECT_EQ(std::filesystem::exists(cache.file("01A2")), query);
                EXPECT_EQ(readWholeFile(target), query ? "old content" : "package bytes\n");
            }
        }
    }
}

}  // namespace
