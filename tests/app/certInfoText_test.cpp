// The texts of the signature-information sheet built from hand-made signature records, with certificates
// made by python3-cryptography (tests/app/certInfo_fixtures.py) and PEM texts checked against the openssl
// command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/cCertificate.h"
#include "app/certInfoText.h"
#include "tests/app/certInfoSupport.h"

using certinfo::cRecord;
using certinfo::cTimeZone;

namespace {

using certinfo::kCovered;
using certinfo::kFailed;
using certinfo::kOk;

class CertInfoText : public ::testing::Test {
protected:
    static cTempFolder* dir;
    static std::map<std::string, std::string> expected;

    static void SetUpTestSuite() {
        dir = new cTempFolder();
        ASSERT_TRUE(certinfo::runFixtures(dir->path, "certificates"));
        expected = certinfo::readExpected(dir->file("expected.txt"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    static std::string der(const std::string& name) { return readWholeFile(dir->file(name + ".der")); }
    static std::string value(const std::string& key) { return certinfo::expectedValue(expected, key); }
    static std::string certificateLines(const std::string& name, const std::string& subject) {
        return certinfo::certificateLines(expected, name, subject);
    }
};

cTempFolder* CertInfoText::dir = nullptr;
std::map<std::string, std::string> CertInfoText::expected;

TEST(CertInfoTextCut, CutsOnlyBetweenCharacters) {
    const std::string mixed = "ab簽章";  // 2 + 3 + 3 bytes
    struct {
        size_t max;
        const char* expected;
    } cases[] = {{100, "ab簽章"}, {8, "ab簽章"}, {7, "ab簽"}, {5, "ab簽"}, {4, "ab"}, {2, "ab"}, {1, "a"}, {0, ""}};
    for (const auto& c : cases) EXPECT_EQ(cutAtCharacter(mixed, c.max), c.expected) << c.max;
}

TEST(CertInfoTextNames, CommonNamesOfOneLineAndCommaTexts) {
    struct {
        const char* name;
        const char* delimiters;
        const char* expected;
    } cases[] = {
        {"/C=DE/O=Org/CN=Alice", "/", "ALICE"},
        {"/CN=First/O=Org/CN=Second", "/", "FIRSTSECOND"},
        {"O=Org, CN=Root CA", ",", ""},  // the token begins with a blank
        {"CN=Root CA,O=Org", ",", "ROOT CA"},
        {"cn=lower,o=x", ",", "LOWER"},
        {"/CN=a=b", "/", "A=B"},  // the part after the first '='
        {"/CN/O=x", "/", "CN"},   // no '=': the whole token
        {"/CNAME=x", "/", "X"},   // only the first two characters count
        {"/O=Org", "/", ""},
        {"", "/", ""},
        {"//CN=x//", "/", "X"},
    };
    for (const auto& c : cases) EXPECT_EQ(commonNamesOf(c.name, c.delimiters), c.expected) << c.name;
    EXPECT_EQ(commonNamesOf(nullptr, "/"), "");
}

TEST(CertInfoTextTime, SigningTimeInTheLocalTimeZone) {
    const std::string t1700 = certinfo::unhex("018BCFE56800");  // 1700000000000 ms
    struct {
        std::string value;
        const char* zone;
        const char* expected;
    } cases[] = {
        {std::string(1, '\0'), "UTC", "1970/01/01/ 00:00:00"},
        {std::string(1, '\0'), "Asia/Taipei", "1970/01/01/ 08:00:00"},
        {std::string(1, '\0'), "Europe/Berlin", "1970/01/01/ 01:00:00"},
        {certinfo::unhex("03E7"), "UTC", "1970/01/01/ 00:00:00"},  // 999 ms: the remainder is dropped
        {t1700, "UTC", "2023/11/14/ 22:13:20"},
        {t1700, "Asia/Taipei", "2023/11/15/ 06:13:20"},
        {std::string(2, '\0') + t1700, "UTC", "2023/11/14/ 22:13:20"},  // leading zero octets
        // Nine octets: only the low 64 bits count.
        {certinfo::unhex("FF") + std::string(2, '\0') + t1700, "UTC", "2023/11/14/ 22:13:20"},
    };
    for (const auto& c : cases) {
        cTimeZone zone(c.zone);
        cRecord record(c.value.data(), static_cast<int>(c.value.size()), nullptr, nullptr, nullptr);
        EXPECT_EQ(signingTimeText(record.info), c.expected) << c.zone;
    }
    cRecord empty("", 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(signingTimeText(empty.info), "");
    cRecord none(nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(signingTimeText(none.info), "");
    // The largest value still breaks down without harm.
    std::string largest(8, '\xFF');
    cRecord huge(largest.data(), 8, nullptr, nullptr, nullptr);
    EXPECT_FALSE(signingTimeText(huge.info).empty());
}

TEST_F(CertInfoText, PemTextMatchesOpenssl) {
    std::string pem = certificatePemText(der("dec31").data(), static_cast<int>(der("dec31").size()));
    std::string oracle = commandOutput("openssl x509 -inform DER -outform PEM -in '" + dir->file("dec31.der") + "'");
    EXPECT_EQ(pem, oracle);
}

TEST(CertInfoTextPem, FitsUpTo2982BytesOfDerAndIsCutBeyond) {
    std::string fits(2982, '\x5A');
    std::string pem = certificatePemText(fits.data(), static_cast<int>(fits.size()));
    EXPECT_EQ(pem.size(), 4093u);
    EXPECT_EQ(pem.substr(pem.size() - 27), "\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(pem.find('\n', 28) - 28, 64u);  // lines of 64 characters
    std::string over(3000, '\x5A');
    EXPECT_EQ(certificatePemText(over.data(), static_cast<int>(over.size())).size(), 4095u);
}

TEST(CertInfoTextValidity, UtcWhateverTheLocalZone) {
    for (const char* zone : {"UTC", "Asia/Taipei", "America/Los_Angeles"}) {
        cTimeZone local(zone);
        EXPECT_EQ(validityLine(1924991999), "\r\n憑證效期: 2030/12/31/ 23:59:59 (GMT + 0)") << zone;
        EXPECT_EQ(validityLine(0), "\r\n憑證效期: 1970/01/01/ 00:00:00 (GMT + 0)") << zone;
    }
}

TEST_F(CertInfoText, VerdictLinesFollowTheFlags) {
    std::string dec31 = der("dec31");
    std::string jan31 = der("jan31");
    std::string serial = certinfo::unhex("0102");
    for (const char* zone : {"UTC", "Asia/Taipei"}) {
        cTimeZone local(zone);
        // The signer certificate of a verified page, even when the record carries another certificate.
        cRecord verified(nullptr, 0, &jan31, "CN=Other", &serial);
        verified.info.userFlag = true;
        verified.info.userBytes = cBytes(dec31.data(), static_cast<int>(dec31.size()));
        EXPECT_EQ(signatureText(verified.info), kOk + certificateLines("dec31", "ALICE")) << zone;
        EXPECT_EQ(serialFieldText(verified.info), "0102");
        // A record that entered a verified page's data, with its own certificate.
        cRecord covered(nullptr, 0, &jan31, nullptr, &serial);
        covered.info.caCovered = true;
        EXPECT_EQ(signatureText(covered.info), kCovered + certificateLines("jan31", "BOB")) << zone;
        EXPECT_EQ(serialFieldText(covered.info), value("jan31.derSerial"));
        // Neither flag: no verdict line.
        cRecord plain(nullptr, 0, &dec31, nullptr, nullptr);
        EXPECT_EQ(signatureText(plain.info), certificateLines("dec31", "ALICE")) << zone;
    }
}

TEST_F(CertInfoText, CertificateDetails) {
    struct {
        const char* name;
        std::string subject;
        bool tbsDecodes;
    } cases[] = {
        {"jan31", "BOB", true},
        {"twoNames", "FIRSTSECOND", true},
        // A GeneralizedTime end of validity: OpenSSL reads it; the DER model takes UTCTime only, so the
        // serial field keeps the record's own serial number.
        {"year2060", "DAVE", false},
        {"highSerial", "CAROL", true},
        // OpenSSL's one-line escapes of the UTF-8 octets, upper-cased.
        {"unicode", "\\XE7\\X8E\\X8B\\XE5\\XB0\\X8F\\XE6\\X98\\X8E", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = der(c.name);
        std::string serial = certinfo::unhex("77");
        cRecord record(nullptr, 0, &bytes, nullptr, &serial);
        EXPECT_EQ(signatureText(record.info), certificateLines(c.name, c.subject));
        // The serial field shows the TBS value octets, sign octet included; the text OpenSSL's magnitude.
        EXPECT_EQ(serialFieldText(record.info), c.tbsDecodes ? value(std::string(c.name) + ".derSerial") : "77");
    }
    EXPECT_EQ(value("highSerial.derSerial"), "0080112233");
}

TEST_F(CertInfoText, FailureTextFromTheRecordItself) {
    std::string serial = certinfo::unhex("0A0B0C");
    std::string empty;
    struct {
        const char* issuer;
        const std::string* serial;
        const char* expected;
    } cases[] = {
        {"O=Org, CN=Root CA", &serial, "憑證簽發單位: \r\n憑證序號: 0A0B0C"},
        {"CN=Root CA,O=Org", &serial, "憑證簽發單位: ROOT CA\r\n憑證序號: 0A0B0C"},
        {"CN=Root CA,O=Org", &empty, "憑證簽發單位: ROOT CA\r\n憑證序號: "},
        {"CN=Root CA,O=Org", nullptr, "憑證簽發單位: ROOT CA\r\n憑證序號: "},
        {nullptr, nullptr, "憑證簽發單位: \r\n憑證序號: "},
    };
    for (const auto& c : cases) {
        cRecord record(nullptr, 0, nullptr, c.issuer, c.serial);
        record.info.caCovered = true;  // covered or not, without a certificate the record failed
        EXPECT_EQ(signatureText(record.info), std::string(kFailed) + c.expected) << (c.issuer ? c.issuer : "-");
        EXPECT_EQ(serialFieldText(record.info), c.serial && !c.serial->empty() ? "0A0B0C" : "");
        const char* der = nullptr;
        int len = 0;
        EXPECT_FALSE(recordCertificateBytes(record.info, &der, &len));
    }
}

TEST_F(CertInfoText, BytesThatAreNotACertificate) {
    std::string garbage = "not a certificate";
    std::string serial = certinfo::unhex("05");
    cRecord record(nullptr, 0, &garbage, nullptr, &serial);
    EXPECT_EQ(signatureText(record.info), "");
    EXPECT_EQ(serialFieldText(record.info), "05");
    EXPECT_EQ(cCertificate::createWithData(garbage.data(), static_cast<int>(garbage.size())), nullptr);

    std::string good = der("dec31");
    cCertificate* made = cCertificate::createWithData(good.data(), static_cast<int>(good.size()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->der.bytesBuf, made->der.bytesLen), good);
    delete made;
    std::string longer = good + '\0';
    EXPECT_EQ(cCertificate::createWithData(longer.data(), static_cast<int>(longer.size())), nullptr);
    EXPECT_EQ(cCertificate::createWithData(good.data(), static_cast<int>(good.size()) - 1), nullptr);
    EXPECT_EQ(cCertificate::createWithData(nullptr, 10), nullptr);

    // A verified page whose signer certificate buffer is empty shows no text and no certificate.
    cRecord verified(nullptr, 0, nullptr, "CN=x", &serial);
    verified.info.userFlag = true;
    EXPECT_EQ(signatureText(verified.info), "");
}

TEST_F(CertInfoText, CapacitiesCutLongContent) {
    // A certificate over 2982 bytes: its PEM text no longer holds the end line, so no text results; the
    // serial field and the certificate object still come from it.
    std::string big = der("big");
    EXPECT_GT(big.size(), 2982u);
    cRecord large(nullptr, 0, &big, nullptr, nullptr);
    EXPECT_EQ(signatureText(large.info), "");
    EXPECT_EQ(serialFieldText(large.info), value("big.derSerial"));
    cCertificate* made = cCertificate::createWithData(big.data(), static_cast<int>(big.size()));
    EXPECT_NE(made, nullptr);
    delete made;

    // 482 bytes of common names fill the text up to 498 bytes; the next character would pass 499.
    std::string longNames = der("longNames");
    cRecord filled(nullptr, 0, &longNames, nullptr, nullptr);
    std::string text = signatureText(filled.info);
    EXPECT_EQ(text, "簽署單位: " + value("longNames.subject") + "\r\n");
    EXPECT_EQ(text.size(), 498u);
    filled.info.caCovered = true;
    text = signatureText(filled.info);
    EXPECT_LE(text.size(), 499u);
    EXPECT_EQ(text.compare(0, strlen(kCovered), kCovered), 0);
    EXPECT_TRUE(certinfo::isUtf8(text));

    // A one-line name beyond 1,024 bytes is cut by OpenSSL; the text stays within its capacity.
    std::string huge = der("hugeName");
    cRecord named(nullptr, 0, &huge, nullptr, nullptr);
    text = signatureText(named.info);
    EXPECT_LE(text.size(), 499u);
    EXPECT_EQ(text.compare(0, strlen("簽署單位: "), "簽署單位: "), 0);
    EXPECT_NE(text.find("\r\n憑證簽發單位: ROOT CA\r\n"), std::string::npos) << text;

    // An issuer text of 600 three-byte characters in the failure text.
    std::string wide = "CN=";
    for (int i = 0; i < 600; i++) wide += "簽";
    cRecord failed(nullptr, 0, nullptr, wide.c_str(), nullptr);
    text = signatureText(failed.info);
    EXPECT_LE(text.size(), 499u);
    EXPECT_TRUE(certinfo::isUtf8(text));
    EXPECT_EQ(text.compare(0, strlen(kFailed), kFailed), 0);
}

}  // namespace
