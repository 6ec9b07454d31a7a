// The program's own name lookups: addresses as libcurl takes them, the deadline, the stop check, and the
// lookup's shared state when the lookup ends at the very moment its caller gives up.
#include "certservice/hostLookup.h"
#include "tests/certservice/stalledLookup.h"
#include "tests/certservice/transferPhases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

cStalledLookup* gStall = nullptr;
int gBegunBefore = 0;

// Lets the stalled lookup go and asks to stop in the same moment, once the lookup has begun.
bool releaseAndStop() {
    if (gStall->begun() == gBegunBefore) return false;
    gStall->release();
    return true;
}

bool neverStop() { return false; }

TEST(HostLookup, AnswersDeadlineAndStop) {
    cStalledLookup stall;
    std::vector<std::string> addresses;
    steady_clock::time_point later = steady_clock::now() + std::chrono::seconds(5);
    EXPECT_EQ(lookUpHost("service" + std::string(kLoopbackDomain), later, 100, nullptr, &addresses),
              cLookupOutcome::found);
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});

    steady_clock::time_point started = steady_clock::now();
    EXPECT_EQ(lookUpHost(kStalledHost, started + milliseconds(300), 100, neverStop, &addresses),
              cLookupOutcome::timedOut);
    double seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
    EXPECT_GE(seconds, 0.29);
    EXPECT_LT(seconds, 0.8);
    EXPECT_EQ(lookupsUnderWay(), 1);

    // The lookup still under way is joined, not asked again; once it ends, its failure is the answer.
    gStall = &stall;
    gBegunBefore = 0;
    EXPECT_EQ(lookUpHost(kStalledHost, later, 100, releaseAndStop, &addresses), cLookupOutcome::stopped);
    EXPECT_EQ(stall.begun(), 1);
    ASSERT_TRUE(transferPhases::waitFor([] { return lookupsUnderWay() == 0; }, milliseconds(5000)));
    EXPECT_EQ(lookUpHost(kStalledHost, later, 100, nullptr, &addresses), cLookupOutcome::notFound);
    EXPECT_EQ(stall.begun(), 2);
    EXPECT_EQ(lookUpHost(kStalledHost, later, 100, [] { return true; }, &addresses), cLookupOutcome::stopped);
    EXPECT_EQ(stall.begun(), 2);
    gStall = nullptr;
}

// Round after round, the stalled lookup is let go from within the stop check, so the lookup's thread stores
// its answer and lets go of the shared state while its caller stops waiting and lets go too. Whichever side
// is last frees it; a caller that freed it while the lookup still ran shows as a use after free.
TEST(HostLookup, ALookupEndingAsItsCallerGivesUpIsFreedOnce) {
    cStalledLookup stall;
    gStall = &stall;
    std::vector<std::string> addresses;
    for (int round = 0; round < 500; round++) {
        gBegunBefore = stall.begun();
        steady_clock::time_point later = steady_clock::now() + std::chrono::seconds(5);
        ASSERT_EQ(lookUpHost(kStalledHost, later, 1, releaseAndStop, &addresses), cLookupOutcome::stopped) << round;
        ASSERT_TRUE(transferPhases::waitFor([] { return lookupsUnderWay() == 0; }, milliseconds(5000))) << round;
        stall.hold();
    }
    EXPECT_EQ(stall.begun(), 500);
    gStall = nullptr;
}

}  // namespace
