// Runs a check once in each of the time zones UTC, Asia/Taipei and America/New_York, restoring TZ afterwards.
#pragma once

#include <ctime>

#include "tests/testSupport.h"

template <typename Check>
void inEachTimeZone(Check check) {
    for (const char* zone : {"UTC", "Asia/Taipei", "America/New_York"}) {
        cScopedEnv timeZone("TZ", zone);
        tzset();
        check(zone);
    }
    tzset();  // the zone of the restored TZ
}
