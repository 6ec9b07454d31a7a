// asn1TimeToTime: the calendar time of an X.509 validity time (UTCTime or GeneralizedTime), independent of
// the machine's time zone.
#pragma once

#include <ctime>

#include <openssl/asn1.h>

// Reads YYMMDDhhmmss (UTCTime: years 00..69 are 20xx, 70..99 are 19xx) or YYYYMMDDhhmmss (GeneralizedTime),
// takes it as UTC and gives the seconds since 1970-01-01 00:00:00 UTC. What follows the seconds (the 'Z',
// fractions, an offset) is not read; out-of-range fields run over into the next unit as a calendar does
// (day 32 is the first of the next month). Null, another string type, or a string shorter than the digits
// of its format gives -1.
time_t asn1TimeToTime(const ASN1_TIME* time);
