// Test support for the signature-information sheet: signature records built from hand-made bytes, the
// fixtures of tests/app/certInfo_fixtures.py with their expected values, and a fixed local time zone.
#pragma once

#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "tests/app/appTestSupport.h"
#include "tests/verify/e2eSupport.h"
#include "verify/cDerQRInfo.h"

namespace certinfo {

// One BER-TLV element: tag bytes, definite length, value.
inline std::string tlv(const std::string& tag, const std::string& value) {
    std::string out = tag;
    size_t n = value.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += '\x81';
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + value;
}

inline std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A signature record (7F45) decoded from its sub-elements; the bytes live as long as the object.
struct cRecord {
    std::string bytes;
    cDerQRInfo info;

    // Each argument is the value of its sub-element; nullptr leaves the element out.
    cRecord(const char* time, int timeLen, const std::string* certificate, const char* issuer,
            const std::string* serial) {
        std::string value;
        if (time) value += tlv("\x5F\x51", std::string(time, timeLen));
        if (certificate) value += tlv("\x5F\x53", *certificate);
        if (issuer) value += tlv("\x5F\x54", issuer);
        if (serial) value += tlv("\x5F\x55", *serial);
        bytes = tlv("\x7F\x45", value);
        EXPECT_TRUE(info.decode(bytes.data(), static_cast<int>(bytes.size()), 0x1F45, 0));
    }
    cRecord(const cRecord&) = delete;
    cRecord& operator=(const cRecord&) = delete;
};

// The verdict lines that open a signature text.
const char kOk[] = "Delvaro簽章資訊: 驗證成功\r\n";
const char kCovered[] = "本頁簽章資訊: 驗證成功\r\n";
const char kFailed[] = "Delvaro簽章資訊: 驗證失敗\r\n";

// The key=value lines of a fixture folder's expected.txt.
inline std::map<std::string, std::string> readExpected(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The expected value of key; a failure when the fixtures did not write it.
inline std::string expectedValue(const std::map<std::string, std::string>& expected, const std::string& key) {
    auto found = expected.find(key);
    EXPECT_TRUE(found != expected.end()) << key;
    return found == expected.end() ? "" : found->second;
}

// The certificate part of a signature text, from the expected values of the certificate who.
inline std::string certificateLines(const std::map<std::string, std::string>& expected, const std::string& who,
                                    const std::string& subject) {
    return "簽署單位: " + subject + "\r\n憑證簽發單位: " + expectedValue(expected, who + ".issuer") +
           "\r\n憑證序號: " + expectedValue(expected, who + ".serial") + "\r\n憑證效期: " +
           expectedValue(expected, who + ".notAfter") + " (GMT + 0)";
}

inline bool runFixtures(const std::string& folder, const char* what) {
    std::string command = std::string(KIVO_PYTHON) + " '" + KIVO_SOURCE_DIR + "/tests/app/certInfo_fixtures.py' '" +
                          folder + "' " + what;
    return std::system(command.c_str()) == 0;
}

// Sets the local time zone for the object's lifetime.
class cTimeZone {
public:
    explicit cTimeZone(const char* zone) : value_(new cScopedEnv("TZ", zone)) { tzset(); }
    cTimeZone(const cTimeZone&) = delete;
    cTimeZone& operator=(const cTimeZone&) = delete;
    ~cTimeZone() {
        value_.reset();
        tzset();
    }

private:
    std::unique_ptr<cScopedEnv> value_;
};

// Standard output goes to /dev/null while the object lives (the engine prints every decoded QR text).
using e2e::cQuietStdout;

// True when text is well-formed UTF-8.
inline bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (extra == 9 || i + extra >= text.size() + (extra ? 0 : 1)) return false;
        for (size_t k = 1; k <= extra; k++) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace certinfo
