#include "util/asn1Time.h"

#include <cstdint>

namespace {

int twoDigits(const unsigned char* at) { return (at[0] - '0') * 10 + (at[1] - '0'); }

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }

// Days from 1970-01-01 to the first day of the given month of the proleptic Gregorian calendar; months
// outside 1..12 run over into the neighbouring years.
int64_t daysToMonthStart(int64_t year, int64_t month) {
    int64_t carry = floorDiv(month - 1, 12);
    year += carry;
    month -= carry * 12;
    // Count years from March, so that a leap day is the last day of its counted year.
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = floorDiv(y, 400);
    int64_t yearOfEra = y - era * 400;
    int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

time_t asn1TimeToTime(const ASN1_TIME* time) {
    if (!time) return -1;
    const unsigned char* text = ASN1_STRING_get0_data(time);
    int len = ASN1_STRING_length(time);
    int type = ASN1_STRING_type(time);
    int64_t year;
    if (type == V_ASN1_UTCTIME && len >= 12) {
        int yy = twoDigits(text);
        year = yy < 70 ? 2000 + yy : 1900 + yy;
        text += 2;
    } else if (type == V_ASN1_GENERALIZEDTIME && len >= 14) {
        year = twoDigits(text) * 100 + twoDigits(text + 2);
        text += 4;
    } else {
        return -1;
    }
    int64_t month = twoDigits(text), day = twoDigits(text + 2), hour = twoDigits(text + 4);
    int64_t minute = twoDigits(text + 6), second = twoDigits(text + 8);
    int64_t days = daysToMonthStart(year, month) + day - 1;
    return static_cast<time_t>(((days * 24 + hour) * 60 + minute) * 60 + second);
}
