// DER certificate model on certificates made by the openssl command line, with facts about them read by
// an independent parser (python3-cryptography), and on small hand-written structures.
#include "util/cDerAlgorithmId.h"
#include "util/cDerCertificate.h"
#include "util/cDerName.h"
#include "util/cDerOid.h"
#include "util/cDerTbsCertificate.h"
#include "util/cDerValidity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/util/utilTestSupport.h"

using utiltest::fromHex;
using utiltest::readFile;
using utiltest::run;
using utiltest::toHex;

namespace {

// The subject has three RDNs (C, O, CN), which NameItemsAndGetItem relies on; prompt = no lets
// openssl run unattended, and the ext section gives the version 3 certificates their extensions.
const char* kOpensslConfig =
    "[req]\n"
    "distinguished_name = dn\n"
    "prompt = no\n"
    "[dn]\n"
    "C = TW\n"
    "O = Test Org\n"
    "CN = Test Signer\n"
    "[ext]\n"
    "basicConstraints = critical,CA:FALSE\n"
    "keyUsage = critical,digitalSignature\n"
    "subjectAltName = DNS:signer.example.test\n"
    "subjectKeyIdentifier = hash\n";

// Prints one "name key value" line per fact of each certificate given on the command line.
const char* kFactsScript =
    "import sys\n"
    "from cryptography import x509\n"
    "for path in sys.argv[1:]:\n"
    "    name = path.rsplit('/', 1)[-1]\n"
    "    der = open(path, 'rb').read()\n"
    "    c = x509.load_der_x509_certificate(der)\n"
    "    n = c.serial_number\n"
    "    serial = n.to_bytes(n.bit_length() // 8 + 1, 'big')\n"
    "    facts = {\n"
    "        'version': c.version.value,\n"
    "        'serial': serial.hex(),\n"
    "        'extensions': len(c.extensions) if c.version.value == 2 else 0,\n"
    "        'issuerRdns': len(c.issuer.rdns),\n"
    "        'subjectRdns': len(c.subject.rdns),\n"
    "        'sigOid': c.signature_algorithm_oid.dotted_string,\n"
    "        'tbs': c.tbs_certificate_bytes.hex(),\n"
    "        'signature': c.signature.hex(),\n"
    "        'notAfterYear': c.not_valid_after.year,\n"
    "    }\n"
    "    for key, value in facts.items():\n"
    "        print(name, key, value)\n";

// One generated certificate: its DER bytes and the facts printed for it, as text keyed by the
// script's key names.
struct CertFixture {
    std::vector<unsigned char> der;
    std::map<std::string, std::string> facts;
};

// SetUpTestSuite runs once for all tests here: it writes the config and script into a temporary
// folder, creates four certificates with openssl, reads them back and parses the script's output,
// and cert() gives each test its fixture by file name.
class DerCertificateTest : public ::testing::Test {
protected:
    // Both are created in SetUpTestSuite and deleted in TearDownTestSuite, so they are only valid
    // while the suite runs.
    static cTempFolder* dir;
    static std::map<std::string, CertFixture>* certs;

    // A file that cannot be opened is skipped without error; the openssl runs then fail and
    // FixturesWereMade reports the missing or small certificates.
    static void writeText(const std::string& path, const char* text) {
        FILE* f = fopen(path.c_str(), "w");
        if (!f) return;
        fputs(text, f);
        fclose(f);
    }

    static void SetUpTestSuite() {
        dir = new cTempFolder();
        certs = new std::map<std::string, CertFixture>();
        std::string d = dir->path;
        writeText(d + "/req.cnf", kOpensslConfig);
        writeText(d + "/facts.py", kFactsScript);
        // Discards all openssl output so the test log stays readable; failures show up through the
        // checks on the files.
        std::string quiet = " >/dev/null 2>&1";
        std::string cnf = " -config " + d + "/req.cnf";
        // RSA, version 3 with extensions, a serial whose top bit is set (DER adds a 00 sign octet).
        run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/rsa.key" + cnf +
            " -extensions ext -days 365 -set_serial 0x8123456789 -outform DER -out " + d + "/rsa_v3.der" + quiet);
        // EC: its signature algorithm carries no parameters.
        run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d + "/ec.key" +
            cnf + " -out " + d + "/ec.csr" + quiet);
        // Signs the EC request with its own key, so the certificate is self-issued, taking the
        // extensions from the same config file.
        run("openssl x509 -req -in " + d + "/ec.csr -key " + d + "/ec.key -extfile " + d +
            "/req.cnf -extensions ext -days 30 -set_serial 7 -outform DER -out " + d + "/ec_v3.der" + quiet);
        // Version 1: no extensions, no [0] element.
        run("openssl x509 -req -in " + d + "/ec.csr -key " + d + "/ec.key -days 30 -outform DER -out " + d +
            "/v1.der" + quiet);
        // notAfter beyond 2049 is written as GeneralizedTime.
        run("openssl x509 -req -in " + d + "/ec.csr -key " + d + "/ec.key -extfile " + d +
            "/req.cnf -extensions ext -days 20000 -outform DER -out " + d + "/generalized.der" + quiet);
        // Each DER file is loaded into its fixture, and the paths are gathered into one argument
        // list so the script runs only once.
        std::string names[] = {"rsa_v3.der", "ec_v3.der", "v1.der", "generalized.der"};
        std::string list;
        for (const std::string& name : names) {
            (*certs)[name].der = readFile(d + "/" + name);
            list += " " + d + "/" + name;
        }
        // The script prints "name key value" lines where name is the file name alone, which
        // matches the keys of certs.
        run(std::string(KIVO_PYTHON) + " " + d + "/facts.py" + list + " > " + d + "/facts.txt");
        // Reading with >> splits on white space, which works because every fact is a number, a hex
        // string or a dotted OID without blanks.
        std::istringstream in(readWholeFile(d + "/facts.txt"));
        std::string name, key, value;
        while (in >> name >> key >> value) (*certs)[name].facts[key] = value;
    }

    // Pointers are reset after deletion, so cert() is not left with a stale map.
    static void TearDownTestSuite() {
        delete certs;
        delete dir;
        certs = nullptr;
        dir = nullptr;
    }

    // operator[] inserts an empty fixture for an unknown name, so a wrong name gives empty bytes
    // rather than an exception; the tests assert non-empty bytes before use.
    static const CertFixture& cert(const std::string& name) { return (*certs)[name]; }
};

cTempFolder* DerCertificateTest::dir = nullptr;
std::map<std::string, CertFixture>* DerCertificateTest::certs = nullptr;

// Views unsigned bytes as the const char pointer the decoders take.
const char* bytes(const std::vector<unsigned char>& v) { return reinterpret_cast<const char*>(v.data()); }

// Guards the other tests: each file must exist with more than 100 bytes and have its facts; python
// reports the version 1 certificate as 0, and a notAfter year of 2050 or later is the one written
// as GeneralizedTime.
TEST_F(DerCertificateTest, FixturesWereMade) {
    for (const char* name : {"rsa_v3.der", "ec_v3.der", "v1.der", "generalized.der"}) {
        EXPECT_GT(cert(name).der.size(), 100u) << name;
        EXPECT_EQ(cert(name).facts.count("tbs"), 1u) << name;
    }
    EXPECT_EQ(cert("v1.der").facts.at("version"), "0");
    EXPECT_GE(std::stoi(cert("generalized.der").facts.at("notAfterYear")), 2050);
}

// Decodes the outer SEQUENCE, checks each TBSCertificate field against the independent parser,
// then re-encodes and expects identical bytes.
TEST_F(DerCertificateTest, Version3CertificatesDecodeAndReencode) {
    for (const char* name : {"rsa_v3.der", "ec_v3.der"}) {
        const CertFixture& fx = cert(name);
        ASSERT_FALSE(fx.der.empty()) << name;
        cDerCertificate c;
        ASSERT_TRUE(c.decode(bytes(fx.der), (int)fx.der.size(), 16, 0x20)) << name;
        cDerTbsCertificate& tbs = c.tbsCertificate;
        // tlvData and tlvLen span the whole TBSCertificate TLV, matching python's tbs bytes.
        EXPECT_EQ(toHex(tbs.tlvData, tbs.tlvLen), fx.facts.at("tbs")) << name;
        // The [0] element's value is the full inner INTEGER TLV 02 01 02, version value 2 meaning
        // version 3.
        EXPECT_EQ(toHex(tbs.version.valueData, tbs.version.valueLen), "020102") << name;
        // The script sizes the serial as bit_length // 8 + 1 bytes: 0x8123456789 has 40 bits,
        // giving 6 bytes 008123456789, the same leading 00 that DER keeps in the value.
        EXPECT_EQ(toHex(tbs.serialNumber.valueData, tbs.serialNumber.valueLen), fx.facts.at("serial")) << name;
        EXPECT_TRUE(tbs.hasExtensions) << name;
        EXPECT_FALSE(tbs.hasIssuerUniqueID);
        EXPECT_FALSE(tbs.hasSubjectUniqueID);
        EXPECT_EQ(tbs.extensions.items.listCount, std::stoi(fx.facts.at("extensions"))) << name;
        EXPECT_EQ(tbs.issuer.items.listCount, std::stoi(fx.facts.at("issuerRdns"))) << name;
        EXPECT_EQ(tbs.subject.items.listCount, std::stoi(fx.facts.at("subjectRdns"))) << name;
        EXPECT_EQ(std::string(c.signatureAlgorithm.algorithm.toText()), fx.facts.at("sigOid")) << name;
        EXPECT_EQ(std::string(tbs.signature.algorithm.toText()), fx.facts.at("sigOid")) << name;
        // The signature value excludes the BIT STRING's unused-bits octet, which is stored
        // separately as lead byte 0.
        EXPECT_EQ(toHex(c.signatureValue.valueData, c.signatureValue.valueLen), fx.facts.at("signature")) << name;
        EXPECT_TRUE(c.signatureValue.hasLeadByte);
        EXPECT_EQ(c.signatureValue.leadByte, 0);
        // Tag 23 is UTCTime, and a UTCTime of the form YYMMDDHHMMSSZ is 13 characters long.
        EXPECT_EQ(tbs.validity.notBefore.tagNumber, 23);
        EXPECT_EQ(tbs.validity.notAfter.valueLen, 13);

        cDerBlob out;
        // Encoding must reproduce every byte, so any field the model keeps or rebuilds differently
        // fails here.
        ASSERT_TRUE(c.encode(&out, 16, 0x20)) << name;
        EXPECT_EQ(toHex(out.blobBuf, out.blobLen), toHex(fx.der.data(), (int)fx.der.size())) << name;
    }
    // sha256WithRSAEncryption carries NULL parameters, ecdsa-with-SHA256 none.
    cDerCertificate rsa, ec;
    // Decoded a second time into separate objects to compare the two signature algorithms side by
    // side.
    ASSERT_TRUE(rsa.decode(bytes(cert("rsa_v3.der").der), (int)cert("rsa_v3.der").der.size(), 16, 0x20));
    ASSERT_TRUE(ec.decode(bytes(cert("ec_v3.der").der), (int)cert("ec_v3.der").der.size(), 16, 0x20));
    // The RSA algorithm carries an explicit NULL (tag 5) as parameters, the EC one has no second
    // child at all.
    EXPECT_TRUE(rsa.signatureAlgorithm.hasParameters());
    EXPECT_EQ(rsa.signatureAlgorithm.parameters.tagNumber, 5);
    EXPECT_FALSE(ec.signatureAlgorithm.hasParameters());
    EXPECT_EQ(toHex(rsa.tbsCertificate.serialNumber.valueData, rsa.tbsCertificate.serialNumber.valueLen),
              "008123456789");
    EXPECT_EQ(toHex(ec.tbsCertificate.serialNumber.valueData, ec.tbsCertificate.serialNumber.valueLen), "07");
}

TEST_F(DerCertificateTest, DamagedAndUnsupportedCertificatesFail) {
    const std::vector<unsigned char>& der = cert("rsa_v3.der").der;
    ASSERT_GT(der.size(), 300u);
    cDerCertificate c;
    // One byte cut off the end.
    EXPECT_FALSE(c.decode(bytes(der), (int)der.size() - 1, 16, 0x20));
    // A trailing byte inside the outer SEQUENCE, its two-octet length raised by one.
    ASSERT_EQ(der[0], 0x30);
    ASSERT_EQ(der[1], 0x82);
    std::vector<unsigned char> longer = der;
    int outerLen = (longer[2] << 8 | longer[3]) + 1;
    longer[2] = (unsigned char)(outerLen >> 8);
    longer[3] = (unsigned char)outerLen;
    longer.push_back(0x00);
    EXPECT_FALSE(c.decode(bytes(longer), (int)longer.size(), 16, 0x20));
    // Other expected tag or class for the outer element.
    EXPECT_FALSE(c.decode(bytes(der), (int)der.size(), 17, 0x20));
    EXPECT_FALSE(c.decode(bytes(der), (int)der.size(), 16, 0xA0));
    EXPECT_FALSE(c.decode(nullptr, 10, 16, 0x20));
    EXPECT_FALSE(c.decode(bytes(der), -1, 16, 0x20));
    // Every shorter length fails without reading past it.
    for (int len = 0; len < (int)der.size(); len += 7) {
        std::vector<unsigned char> cut(der.begin(), der.begin() + len);
        EXPECT_FALSE(c.decode(bytes(cut), len, 16, 0x20)) << len;
    }
    // The model requires UTCTime and the [0] version element.
    const std::vector<unsigned char>& generalized = cert("generalized.der").der;
    EXPECT_FALSE(c.decode(bytes(generalized), (int)generalized.size(), 16, 0x20));
    const std::vector<unsigned char>& v1 = cert("v1.der").der;
    EXPECT_FALSE(c.decode(bytes(v1), (int)v1.size(), 16, 0x20));
}

// Every single-byte change of a real certificate is decoded without reading outside the buffer (the
// sanitizer build checks the reads); what still decodes also encodes.
TEST_F(DerCertificateTest, MutatedCertificatesStayInBounds) {
    const std::vector<unsigned char>& der = cert("ec_v3.der").der;
    ASSERT_FALSE(der.empty());
    int decoded = 0;
    for (size_t pos = 0; pos < der.size(); pos++) {
        for (unsigned char value : {0x00, 0x7F, 0x80, 0x81, 0x84, 0xFF}) {
            std::vector<unsigned char> copy(der);
            copy[pos] = value;
            cDerCertificate c;
            // Most mutations may fail to decode; only those that decode go on to be encoded.
            if (!c.decode(bytes(copy), (int)copy.size(), 16, 0x20)) continue;
            decoded++;
            cDerBlob out;
            EXPECT_TRUE(c.encode(&out, 16, 0x20)) << pos;
            // The scan has nothing to check; it runs only to exercise flat scanning over the same
            // damaged bytes.
            cDerAny scan;
            scan.beginScan(bytes(copy), (int)copy.size());
            uint32_t cls = 0, tag = 0;
            const char* start = nullptr;
            int len = 0;
            while (scan.scanNext(&cls, &tag, &start, &len) && cls != cDerAny::kScanEnd) {
            }
        }
    }
    // At least one mutation must still decode, or the encode checks above would never run.
    EXPECT_GT(decoded, 0);
}

// A Name keeps one list item per RDN; this test checks their bounds, getItem's copies and what
// re-decoding does to the list.
TEST_F(DerCertificateTest, NameItemsAndGetItem) {
    const std::vector<unsigned char>& der = cert("ec_v3.der").der;
    cDerCertificate c;
    ASSERT_TRUE(c.decode(bytes(der), (int)der.size(), 16, 0x20));
    const cDerName& subject = c.tbsCertificate.subject;
    ASSERT_EQ(subject.items.listCount, 3);
    int total = 0;
    for (int i = 0; i < 3; i++) {
        // nodeAt returns the list node at an index, whose data and length give the raw RDN bytes.
        cListNode* node = subject.items.nodeAt(i);
        ASSERT_NE(node, nullptr);
        cDerAny rdn;  // each item is one whole RDN (a SET)
        EXPECT_TRUE(rdn.decode(static_cast<const char*>(node->nodeData), node->nodeLen, 17, 0x20));
        // The RDN's value ends exactly at the end of the node, so each item is one whole SET with
        // nothing after it.
        EXPECT_EQ(rdn.tlvData + node->nodeLen, rdn.valueData + rdn.valueLen);
        total += node->nodeLen;
    }
    // The items laid end to end fill the Name's value, leaving no gaps or skipped bytes.
    EXPECT_EQ(total, subject.valueLen);
    cDerBlob item;
    // getItem copies an item's bytes into the blob; -1 is accepted and also yields a SET (31),
    // while index 3 fails and leaves the blob empty.
    EXPECT_TRUE(subject.getItem(2, &item));
    cListNode* last = subject.items.nodeAt(2);
    EXPECT_EQ(toHex(item.blobBuf, item.blobLen), toHex(last->nodeData, last->nodeLen));
    EXPECT_TRUE(subject.getItem(-1, &item));
    EXPECT_EQ(toHex(item.blobBuf, item.blobLen).substr(0, 2), "31");
    EXPECT_FALSE(subject.getItem(3, &item));
    EXPECT_EQ(item.blobBuf, nullptr);
    // A null destination blob is refused.
    EXPECT_FALSE(subject.getItem(0, nullptr));

    // Decoding another Name into the same object drops the old items, also when it fails.
    cDerName name;
    ASSERT_TRUE(name.decode(subject.tlvData, subject.tlvLen, 16, 0x20));
    EXPECT_EQ(name.items.listCount, 3);
    // A Name with a single RDN replaces the three items of the earlier decode.
    std::vector<unsigned char> one = fromHex("300d310b3009060355040613025457");
    ASSERT_TRUE(name.decode(bytes(one), (int)one.size(), 16, 0x20));
    EXPECT_EQ(name.items.listCount, 1);
    // The inner SET claims 11 bytes inside a 4-byte SEQUENCE; the failure still empties the list.
    std::vector<unsigned char> overrun = fromHex("3004310b3009");
    EXPECT_FALSE(name.decode(bytes(overrun), (int)overrun.size(), 16, 0x20));
    EXPECT_EQ(name.items.listCount, 0);
    std::vector<unsigned char> empty = fromHex("3000");
    // An empty SEQUENCE is a valid Name with no items.
    EXPECT_TRUE(name.decode(bytes(empty), 2, 16, 0x20));
    EXPECT_EQ(name.items.listCount, 0);
}

// An AlgorithmIdentifier must be a SEQUENCE whose first child is an OID, followed by at most one
// parameters element of any type; whatever decodes must encode back to the same bytes.
TEST(cDerAlgorithmId, ChildrenTable) {
    struct Case { const char* hex; bool ok; bool hasParameters; } cases[] = {
        {"300d06092a864886f70d01010b0500", true, true},
        {"300b06092a864886f70d01010b", true, false},
        {"300a06082a8648ce3d040302", true, false},
        {"301006092a864886f70d01010b05000101ff", false, false},  // a third child
        {"30110a092a864886f70d01010b0500", false, false},        // first child not an OID
        {"3000", false, false},
        {"30130607 2a8648ce3d0201 0608 2a8648ce3d030107", true, true},  // parameters of another type
    };
    for (const Case& c : cases) {
        std::string hex;
        // Blanks in the case hex only group the bytes for reading and are stripped before
        // decoding.
        for (const char* p = c.hex; *p; p++)
            if (*p != ' ') hex += *p;
        std::vector<unsigned char> der = fromHex(hex);
        cDerAlgorithmId alg;
        EXPECT_EQ(alg.decode(bytes(der), (int)der.size(), 16, 0x20), c.ok) << c.hex;
        if (!c.ok) continue;
        EXPECT_EQ(alg.hasParameters(), c.hasParameters) << c.hex;
        cDerBlob out;
        ASSERT_TRUE(alg.encode(&out, 16, 0x20));
        EXPECT_EQ(toHex(out.blobBuf, out.blobLen), hex);
    }
    // Parameters of an earlier decode do not survive a decode without them.
    std::vector<unsigned char> with = fromHex("300d06092a864886f70d01010b0500");
    std::vector<unsigned char> without = fromHex("300b06092a864886f70d01010b");
    cDerAlgorithmId alg;
    ASSERT_TRUE(alg.decode(bytes(with), (int)with.size(), 16, 0x20));
    ASSERT_TRUE(alg.decode(bytes(without), (int)without.size(), 16, 0x20));
    EXPECT_FALSE(alg.hasParameters());
    cDerBlob out;
    ASSERT_TRUE(alg.encode(&out, 16, 0x20));
    EXPECT_EQ(toHex(out.blobBuf, out.blobLen), "300b06092a864886f70d01010b");
    EXPECT_FALSE(alg.encode(nullptr, 16, 0x20));
}

// A small TBSCertificate: version, serial, algorithm, empty issuer, validity, empty subject, empty key
// info, then the optional tail given in hex.
std::string tbsWithTail(const std::string& tail) {
    // Each time is 17 0d plus 13 characters, 15 bytes, so two times give 30 bytes, the 0x1e in the
    // header.
    std::string validity = "301e170d" + toHex("250101000000Z", 13) + "170d" + toHex("260101000000Z", 13);
    // Fixed part: [0] version 2, serial 1, an algorithm whose OID has a single content octet,
    // empty issuer, validity, empty subject and empty key info, 51 bytes before the tail.
    std::string body = "a003020102" "020101" "300306012a" "3000" + validity + "3000" "3000" + tail;
    char header[8];
    // A single length octet works only below 128 bytes; the longest tail here adds 17 bytes to the
    // fixed 51.
    snprintf(header, sizeof(header), "30%02x", (unsigned)(body.size() / 2));
    return header + body;
}

// The optional [1], [2] and [3] elements may appear only in that order and nothing else may
// follow; [3] counts the children of its SEQUENCE as extensions.
TEST(cDerTbsCertificate, OptionalElementsTable) {
    struct Case { const char* tail; bool ok; bool issuerId, subjectId, extensions; int extensionCount; } cases[] = {
        {"", true, false, false, false, 0},
        {"a103030100", true, true, false, false, 0},
        {"a203030100", true, false, true, false, 0},
        {"a103030100a203030100a3053003010100", true, true, true, true, 1},
        {"a30a3008300301010030010a", true, false, false, true, 2},
        {"a3020500", true, false, false, false, 0},     // [3] without a SEQUENCE: extensions unread
        {"a203030100a103030100", false, false, false, false, 0},  // out of order
        {"a3053003010100a103030100", false, false, false, false, 0},
        {"0500", false, false, false, false, 0},        // any other element
        {"a4020500", false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> der = fromHex(tbsWithTail(c.tail));
        cDerTbsCertificate tbs;
        ASSERT_EQ(tbs.decode(bytes(der), (int)der.size(), 16, 0x20), c.ok) << c.tail;
        if (!c.ok) continue;
        EXPECT_EQ(tbs.hasIssuerUniqueID, c.issuerId) << c.tail;
        EXPECT_EQ(tbs.hasSubjectUniqueID, c.subjectId) << c.tail;
        EXPECT_EQ(tbs.hasExtensions, c.extensions) << c.tail;
        EXPECT_EQ(tbs.extensions.items.listCount, c.extensionCount) << c.tail;
        // The [3] holding a NULL decodes but its extensions are not kept, so encoding would not
        // give back the input.
        if (std::string(c.tail) == "a3020500") continue;  // unread extensions are not written back
        cDerBlob out;
        ASSERT_TRUE(tbs.encode(&out, 16, 0x20));
        EXPECT_EQ(toHex(out.blobBuf, out.blobLen), tbsWithTail(c.tail)) << c.tail;
    }
    // Version 1 layout: the INTEGER where [0] should be.
    std::string v1 = tbsWithTail("");
    v1.replace(4, 10, "");
    char header[8];
    snprintf(header, sizeof(header), "30%02x", (unsigned)(v1.size() / 2 - 2));
    v1.replace(0, 4, header);
    std::vector<unsigned char> der = fromHex(v1);
    cDerTbsCertificate tbs;
    // The first element is now the serial INTEGER, and the model requires [0] there.
    EXPECT_FALSE(tbs.decode(bytes(der), (int)der.size(), 16, 0x20));
}

// Validity must be exactly two UTCTime elements; a GeneralizedTime (tag 0x18, 15 characters) or a
// third element is refused.
TEST(cDerValidity, TimesMustBeUtcTime) {
    std::string utc = toHex("250101000000Z", 13);
    std::string generalized = toHex("20500101000000Z", 15);
    std::vector<unsigned char> good = fromHex("301e170d" + utc + "170d" + utc);
    std::vector<unsigned char> bad = fromHex("3020170d" + utc + "180f" + generalized);
    std::vector<unsigned char> three = fromHex("3020170d" + utc + "170d" + utc + "0500");
    cDerValidity validity;
    EXPECT_TRUE(validity.decode(bytes(good), (int)good.size(), 16, 0x20));
    cDerBlob out;
    ASSERT_TRUE(validity.encode(&out, 16, 0x20));
    EXPECT_EQ(toHex(out.blobBuf, out.blobLen), toHex(good.data(), (int)good.size()));
    EXPECT_FALSE(validity.decode(bytes(bad), (int)bad.size(), 16, 0x20));
    EXPECT_FALSE(validity.decode(bytes(three), (int)three.size(), 16, 0x20));
}

// Converts encoded OID content to dotted text; 8f ff ff ff 7f is 0xFFFFFFFF as one subidentifier,
// which gives 2.4294967215 after subtracting 80 for the first arc 2.
TEST(cDerOid, ToTextTable) {
    struct Case { const char* hex; const char* text; } cases[] = {
        {"550403", "2.5.4.3"},
        {"2a864886f70d01010b", "1.2.840.113549.1.1.11"},
        {"813403", "2.100.3"},
        {"2a8648ce3d040302", "1.2.840.10045.4.3.2"},
        {"", "0.0"},
        {"27", "0.39"},
        {"28", "1.0"},
        {"8fffffff7f", "2.4294967215"},
        {"2a86", "1.2.6"},  // a last octet with its continuation bit set ends the value
    };
    for (const Case& c : cases) {
        // Builds 06 and a one-octet length from the content size, written as two hex digits from
        // the hex string's length halved.
        std::vector<unsigned char> der = fromHex("06" + std::string(1, "0123456789abcdef"[strlen(c.hex) / 2 / 16]) +
                                                 std::string(1, "0123456789abcdef"[strlen(c.hex) / 2 % 16]) + c.hex);
        cDerOid oid;
        ASSERT_TRUE(oid.decode(bytes(der), (int)der.size(), 6, 0)) << c.hex;
        EXPECT_STREQ(oid.toText(), c.text) << c.hex;
    }
    // Arcs that do not fit are left out whole; the text stays terminated.
    std::string many = "2a";
    for (int i = 0; i < 40; i++) many += "8fffffff7f";
    // 201 exceeds 127, so the length uses the long form 81 c9, the second octet produced by
    // converting the single byte to hex.
    std::vector<unsigned char> der = fromHex("0681" + toHex(std::string(1, (char)(many.size() / 2)).data(), 1) + many);
    cDerOid oid;
    ASSERT_TRUE(oid.decode(bytes(der), (int)der.size(), 6, 0));
    std::string text = oid.toText();
    EXPECT_LT(text.size(), (size_t)cDerOid::kTextCapacity);
    EXPECT_EQ(text.substr(0, 15), "1.2.4294967295.");
    EXPECT_EQ(text.back(), '5');
    // Each arc adds 11 characters after the 3 of "1.2", so a length that leaves a multiple of 11
    // shows no arc was cut partway.
    EXPECT_EQ((text.size() - 3) % 11, 0u);  // only whole ".4294967295" arcs
}

// Text must have at least two arcs separated by dots or blanks; the first arc must be 0 to 2 and
// the second below 40 unless the first is 2, so 2.40 gives 80 + 40 = 120 (0x78) and 2.100 gives
// 180, coded as 81 34.
TEST(cDerOid, FromTextTable) {
    struct Case { const char* text; bool ok; const char* content; } cases[] = {
        {"1.2.840.113549", true, "2a864886f70d"},
        {"2.100.3", true, "813403"},
        {"2.5.4.3", true, "550403"},
        {"1 2 840 10045 4 3 2", true, "2a8648ce3d040302"},
        {"0.39", true, "27"},
        {"1.0", true, "28"},
        {"x.1", false, ""},
        {"3.1", false, ""},
        {"0.40", false, ""},
        {"1.40", false, ""},
        {"2.40", true, "78"},
        {"1", false, ""},
        {"", false, ""},
        {"1.", false, ""},
        {"1..2", false, ""},
        {"1.2.", false, ""},
        {"1.2a", false, ""},
        {"12.3", false, ""},
        {"1.2.99999999999", false, ""},
    };
    for (const Case& c : cases) {
        cDerOid oid;
        EXPECT_EQ(oid.fromText(c.text), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(toHex(oid.content.blobBuf, oid.content.blobLen), c.content) << c.text;
        // fromText also sets the tag and class of an OID so that encodeTo can be called directly.
        EXPECT_EQ(oid.tagNumber, 6);
        EXPECT_EQ(oid.tagClass, 0);
        cDerBlob out;
        ASSERT_TRUE(oid.encodeTo(&out, 6, 0));
        // Decoding the encoding gives the text back (blanks become dots).
        cDerOid back;
        ASSERT_TRUE(back.decode(out.blobBuf, out.blobLen, 6, 0));
        std::string dotted = c.text;
        for (char& ch : dotted)
            if (ch == ' ') ch = '.';
        EXPECT_EQ(std::string(back.toText()), dotted) << c.text;
    }
    cDerOid oid;
    // A null text is refused.
    EXPECT_FALSE(oid.fromText(nullptr));
}

}  // namespace
