// Runs a check once in each of the time zones UTC, Asia/Taipei and America/New_York, restoring TZ afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

template <typename Check>
void inEachTimeZone(Check check) {
    const char* old = getenv("TZ");
    std::string saved = old ? old : "";
    for (const char* zone : {"UTC", "Asia/Taipei", "America/New_York"}) {
        setenv("TZ", zone, 1);
        tzset();
        check(zone);
    }
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}
