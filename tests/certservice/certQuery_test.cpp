/*
 * Tests building the signed certificate query and checking the service's signed answer.
 * buildCertQueryAt takes the first issuer component that holds CN=, stamps local time as 14 digits
 * and adds a 64-digit upper-case HMAC-SHA256 over the Key and CertificateKey text.
 * checkCertResponse recomputes the HMAC over the answer's time, status and certificate, copies the
 * certificate into the output buffer and stores it in the cache. Expected keys come from Python's
 * hmac module. Both helpers preset their output buffers with '#', so a refusal shows as an
 * unchanged buffer.
 */
#include "certservice/certQuery.h"

#include "certservice/certServiceResult.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/testCertificates.h"
#include "tests/util/timeZones.h"
#include "util/cBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace {

const time_t kDecember15 = 1797338096;  // 2026-12-15 12:34:56 UTC

// HMAC of text under the service key, as computed by Python's hmac module (an independent implementation).
std::string pythonHmacHex(const std::string& text) {
    cTempFolder temp;
    std::string path = temp.file("signed.txt");
    std::ofstream(path, std::ios::binary) << text;
    // The file path goes in as argv[1]; the digest is upper-cased to match the request's digits,
    // and end='' keeps a newline out of the output.
    return commandOutput(std::string(KIVO_PYTHON) +
                         " -c \"import sys,hmac,hashlib; print(hmac.new(b'Lamp904Harbor217Tide638Quill52Vx', "
                         "open(sys.argv[1],'rb').read(), hashlib.sha256).hexdigest().upper(), end='')\" '" +
                         path + "'");
}

std::string build(const char* issuer, int serial, time_t when, int* result = nullptr) {
    char out[CERT_QUERY_SIZE];
    memset(out, '#', sizeof out);
    // With the last byte a NUL, an untouched buffer reads back as CERT_QUERY_SIZE - 1 '#'
    // characters.
    out[sizeof out - 1] = '\0';
    int code = buildCertQueryAt(issuer, serial, when, out);
    if (result) *result = code;
    return out;
}

TEST(buildCertQuery, RequestTextAndKeyValue) {
    cScopedEnv tz("TZ", "UTC");
    tzset();
    std::string request = build("O=Example,OU=Signing,CN=Example CA", 418, kDecember15);
    // Only the CN component is sent, and the value attribute is not part of the signed text; the
    // key is then placed before time in the request.
    std::string signedText = "<Key time='20261215123456'/><CertificateKey issuer='CN=Example CA' serial='418'/>";
    std::string key = pythonHmacHex(signedText);
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(request, "<QueryCertificate><Key value='" + key +
                           "' time='20261215123456'/><CertificateKey issuer='CN=Example CA' serial='418'/>"
                           "</QueryCertificate>");
}

TEST(buildCertQuery, CommonNameComponent) {
    // Components are split at commas. Upper- and lower-case "CN=" are found, but "Cn=" is not, as
    // the refusal test shows.
    struct Case { const char* issuer; const char* component; } cases[] = {
        {"O=Example,OU=Signing,CN=Example CA", "CN=Example CA"},
        {"O=Example, OU=Signing, CN=Example CA", " CN=Example CA"},  // the leading blank stays
        {"ou=x,cn=y", "cn=y"},
        {",,CN=a,,CN=b,", "CN=a"},
        {"OU=XCN=1,CN=2", "OU=XCN=1"},                              // "CN=" anywhere in the component
        {"CN=O'Brien \"CA\"", "CN=O'Brien \"CA\""},                  // inserted unchanged, no escaping
    };
    for (const Case& c : cases) {
        int result = -1;
        std::string request = build(c.issuer, 7, kDecember15, &result);
        EXPECT_EQ(result, CERTSVC_OK) << c.issuer;
        EXPECT_NE(request.find(std::string("<CertificateKey issuer='") + c.component + "' serial='7'/>"),
                  std::string::npos)
            << c.issuer << " -> " << request;
    }
}

TEST(buildCertQuery, RefusesWithoutCommonNameOrRoomLeavingOutUnchanged) {
    std::string tooLongIssuer = "CN=" + std::string(1021, 'x');  // 1,024 characters
    std::string longCn = "CN=" + std::string(900, 'x');           // fits the issuer limit, not the request
    const char* cases[] = {"O=x,Cn=y", "O=x,OU=y", "", ",,,", tooLongIssuer.c_str(), longCn.c_str(), nullptr};
    for (const char* issuer : cases) {
        int result = -1;
        std::string out = build(issuer, 1, kDecember15, &result);
        EXPECT_EQ(result, CERTSVC_ERR_INPUT) << (issuer ? issuer : "(null)");
        // A refused request leaves the whole filler in place, with no partial text.
        EXPECT_EQ(out, std::string(CERT_QUERY_SIZE - 1, '#'));
    }
    // A null output buffer is refused even with a usable issuer.
    EXPECT_EQ(buildCertQueryAt("CN=x", 1, kDecember15, nullptr), CERTSVC_ERR_INPUT);
}

TEST(buildCertQuery, LongestRequestFitsItsBuffer) {
    // Subtracting the 3 characters of "CN=" leaves the fixed length of every request built at this
    // time.
    size_t overhead = build("CN=", 1, kDecember15).size() - 3;
    size_t longest = CERT_QUERY_SIZE - 1 - overhead;  // the longest issuer whose request fits in 999 characters
    for (size_t len : {longest, longest + 1}) {
        std::string issuer = "CN=" + std::string(len - 3, 'x');
        int result = -1;
        std::string out = build(issuer.c_str(), 1, kDecember15, &result);
        EXPECT_EQ(result, len == longest ? CERTSVC_OK : CERTSVC_ERR_INPUT) << len;
        EXPECT_EQ(out.size(), 999u);  // the whole request, or the untouched filler
        if (len == longest) {
            // 19 is the length of "</QueryCertificate>", so the request ends whole, not cut off.
            EXPECT_EQ(out.substr(out.size() - 19), "</QueryCertificate>");
        }
    }
}

TEST(buildCertQuery, TimeIsLocalAndTheKeyFollowsIt) {
    // The same moment, 12:34:56 UTC, is 20:34:56 at +8 and 07:34:56 at -5.
    std::map<std::string, std::string> expected = {
        {"UTC", "20261215123456"}, {"Asia/Taipei", "20261215203456"}, {"America/New_York", "20261215073456"}};
    std::regex shape("<QueryCertificate><Key value='([0-9A-F]{64})' time='([0-9]{14})'/>"
                     "<CertificateKey issuer='CN=a' serial='-5'/></QueryCertificate>");
    inEachTimeZone([&](const char* zone) {
        // One second later changes both the time stamp and the key that signs it.
        std::string first = build("CN=a", -5, kDecember15), second = build("CN=a", -5, kDecember15 + 1);
        std::smatch a, b;
        ASSERT_TRUE(std::regex_match(first, a, shape)) << first;
        ASSERT_TRUE(std::regex_match(second, b, shape)) << second;
        EXPECT_EQ(a[2].str(), expected[zone]) << zone;
        EXPECT_NE(a[1].str(), b[1].str());
        EXPECT_NE(a[2].str(), b[2].str());
        std::string signedText = "<Key time='" + a[2].str() + "'/><CertificateKey issuer='CN=a' serial='-5'/>";
        EXPECT_EQ(a[1].str(), pythonHmacHex(signedText));
    });
    // The time stamp always has 14 digits, so the request length does not depend on the time.
    EXPECT_EQ(build("CN=a", 1, time(nullptr)).size(), build("CN=a", 1, kDecember15).size());
}

// Answers signed the way the service signs them.
std::string certAnswer(const std::string& status, const std::string& cert, const std::string& after = "",
                       bool lowerCase = false) {
    std::string time = "20261215123456";
    // The answer is signed over text with single quotes, though it is sent with double quotes, so
    // the checker must rebuild the signed text from the values it reads.
    std::string key = pythonHmacHex("<Key time='" + time + "'/><Status code='" + status + "'/><Certificate>" + cert +
                              "</Certificate>");
    // Lower-case digits carry the right HMAC, and are used to show that the key is compared with
    // the case it has.
    if (lowerCase)
        for (char& c : key) c = static_cast<char>(tolower(c));
    return "<?xml version=\"1.0\"?><R><Key time=\"" + time + "\" value=\"" + key + "\"/><Status code=\"" + status +
           "\"/><Certificate>" + cert + "</Certificate>" + after + "</R>";
}

// Answers with a reason carry no Certificate element, and the reason is part of the signed Status
// text.
std::string reasonAnswer(const std::string& status, const std::string& reason) {
    std::string time = "20261215123456";
    std::string key = pythonHmacHex("<Key time='" + time + "'/><Status code='" + status + "' reason='" + reason + "'/>");
    return "<R><Key time=\"" + time + "\" value=\"" + key + "\"/><Status code=\"" + status + "\" reason=\"" +
           reason + "\"/></R>";
}

class checkCertResponseTest : public ::testing::Test {
protected:
    cTestCertCache cache;
    cBytes serial{"\x01\xA2", 2};
    char out[CERT_TEXT_SIZE];

    void SetUp() override { memset(out, '#', sizeof out); }
    bool outUntouched() const {
        for (char c : out)
            if (c != '#') return false;
        return true;
    }
    // The cache file is named after serial 01A2, whatever certificate the answer held.
    bool cached() const { return std::filesystem::exists(cache.file("01A2")); }
};

TEST_F(checkCertResponseTest, AcceptsAuthenticatedCertificateAndStoresIt) {
    std::string cert = "MIIBvDCCAWOgAwIBAgIUPDJe\nmMIyulsCCg41masT";
    struct Case { std::string answer; std::string expected; } cases[] = {
        {certAnswer("0", cert), cert},
        {certAnswer("500", cert), cert},                                  // any status code
        {certAnswer("0", cert, "<Extra x=\"1\"/><More/>"), cert},          // later elements are not signed
        {certAnswer("0", ""), ""},
    };
    for (const Case& c : cases) {
        // The cache is emptied before each case, so cached() reflects only that case.
        std::filesystem::remove_all(cache.dir());
        ASSERT_TRUE(checkCertResponse(c.answer.c_str(), &serial, out)) << c.answer;
        EXPECT_STREQ(out, c.expected.c_str());
        EXPECT_TRUE(cached());
    }
}

TEST_F(checkCertResponseTest, CertificateWithoutClosingTagRunsToTheEnd) {
    // "</R>" is signed as part of the certificate, since nothing closes it.
    std::string time = "20261215123456", rest = "ABCD</R>";
    std::string key = pythonHmacHex("<Key time='" + time + "'/><Status code='0'/><Certificate>" + rest + "</Certificate>");
    std::string answer = "<Key time=\"" + time + "\" value=\"" + key + "\"/><Status code=\"0\"/><Certificate>" + rest;
    ASSERT_TRUE(checkCertResponse(answer.c_str(), &serial, out));
    EXPECT_STREQ(out, rest.c_str());

    // A closing tag before the opening one does not end the certificate either.
    std::string early = "</Certificate><Key time=\"" + time + "\" value=\"" + key +
                        "\"/><Status code=\"0\"/><Certificate>" + rest;
    EXPECT_TRUE(checkCertResponse(early.c_str(), &serial, out));
}

TEST_F(checkCertResponseTest, RefusesUnauthenticatedOrCertificateLessAnswers) {
    std::string good = certAnswer("0", "QUJD");
    std::string wrongKey = good;
    // The offset 8 lands on the key's second hex digit, so flipping a bit there breaks the HMAC.
    wrongKey[wrongKey.find("value=\"") + 8] ^= 1;
    auto without = [&](const std::string& marker) {
        std::string text = good;
        // Putting X in place of the marker hides that attribute from the checker.
        text.replace(text.find(marker), marker.size(), "X");
        return text;
    };
    std::string cases[] = {
        certAnswer("0", "QUJD", "", true),            // right HMAC in lower-case digits
        wrongKey,
        reasonAnswer("0", "found"),                   // authenticated, but no certificate
        reasonAnswer("404", "certificate not found"),
        without("Status code="), without("Key time="), without("value="),
        certAnswer("1234567890", "QUJD"),             // status code over 9 characters
        certAnswer("0", std::string(4096, 'A')),      // certificate over 4,095 characters
        "",
        "<Key time=\"\" value=\"\"/><Status code=\"\"/>",
    };
    for (const std::string& answer : cases) {
        // Only the start is printed, as some answers run to thousands of characters.
        EXPECT_FALSE(checkCertResponse(answer.c_str(), &serial, out)) << answer.substr(0, 200);
        EXPECT_TRUE(outUntouched());
        EXPECT_FALSE(cached());
    }
    EXPECT_FALSE(checkCertResponse(nullptr, &serial, out));
    // A null output buffer is refused even for a good answer.
    EXPECT_FALSE(checkCertResponse(good.c_str(), &serial, nullptr));
}

TEST_F(checkCertResponseTest, LongestCertificateFits) {
    // 4095 characters and their NUL are the most accepted; one more is refused in the test above.
    std::string cert(4095, 'A');
    ASSERT_TRUE(checkCertResponse(certAnswer("0", cert).c_str(), &serial, out));
    EXPECT_EQ(strlen(out), 4095u);
}

}  // namespace
