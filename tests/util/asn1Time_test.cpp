#include "util/asn1Time.h"

#include "tests/util/timeZones.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>

namespace {

// A time string of the given ASN.1 type, without OpenSSL's format check.
time_t convert(int type, const char* text) {
    ASN1_STRING* time = ASN1_STRING_type_new(type);
    ASN1_STRING_set(time, text, -1);
    time_t result = asn1TimeToTime(time);
    ASN1_STRING_free(time);
    return result;
}

// Expected values from `date -u -d '<date>' +%s`.
TEST(asn1TimeToTime, UtcAndGeneralizedTimesInEveryZone) {
    struct Case { int type; const char* text; time_t expected; } cases[] = {
        {V_ASN1_UTCTIME, "700101000000Z", 0},
        {V_ASN1_UTCTIME, "691231235959Z", 3155759999},          // last second of 2069
        {V_ASN1_UTCTIME, "491231235959Z", 2524607999},
        {V_ASN1_UTCTIME, "991231235959Z", 946684799},
        {V_ASN1_UTCTIME, "500101000000Z", 2524608000},          // 50 is 2050, not 1950
        {V_ASN1_UTCTIME, "261215123456Z", 1797338096},          // December
        {V_ASN1_UTCTIME, "261215123456+0800", 1797338096},      // the offset is not read
        {V_ASN1_UTCTIME, "260132000000Z", 1769904000},          // day 32 is 1 February
        {V_ASN1_UTCTIME, "261301000000Z", 1798761600},          // month 13 is January of the next year
        {V_ASN1_GENERALIZEDTIME, "20500101000000Z", 2524608000},
        {V_ASN1_GENERALIZEDTIME, "20240229120000Z", 1709208000},
        {V_ASN1_GENERALIZEDTIME, "20261215123456.5Z", 1797338096},
    };
    inEachTimeZone([&](const char* zone) {
        for (const Case& c : cases) EXPECT_EQ(convert(c.type, c.text), c.expected) << zone << " " << c.text;
    });
}

TEST(asn1TimeToTime, AgreesWithOpenSslForCertificateTimes) {
    for (time_t t : {time_t{0}, time_t{951782400}, time_t{1797338096}, time_t{2524608000}, time_t{4102444799}}) {
        ASN1_TIME* time = ASN1_TIME_set(nullptr, t);  // UTCTime up to 2049, GeneralizedTime after
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(asn1TimeToTime(time), t);
        ASN1_TIME_free(time);
    }
}

TEST(asn1TimeToTime, ShortOrForeignStringsGiveMinusOne) {
    EXPECT_EQ(asn1TimeToTime(nullptr), -1);
    EXPECT_EQ(convert(V_ASN1_UTCTIME, "7001010000"), -1);
    EXPECT_EQ(convert(V_ASN1_GENERALIZEDTIME, "205001010000Z"), -1);
    EXPECT_EQ(convert(V_ASN1_UTF8STRING, "700101000000Z"), -1);
}

}  // namespace
