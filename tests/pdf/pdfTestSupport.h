// Helpers of the PDF reader tests: running the test kit and tools in a private temporary folder (cTempFolder),
// and cutting one object's text out of a generated document. Files are read with readWholeFile.
#pragma once

#include <mbedtls/aes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testSupport.h"
#include "util/cBytes.h"

namespace pdftest {

// PKCS #5 padding to a multiple of 16 bytes, as AESV2 pads.
inline std::string pkcs5(const std::string& plain) {
    size_t pad = 16 - plain.size() % 16;
    return plain + std::string(pad, static_cast<char>(pad));
}

// Every byte as a three-digit octal escape: the form in which ciphertext stands in a literal string.
inline std::string octalEscaped(const std::string& bytes) {
    std::string out;
    char buf[5];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, "\\%03o", c);
        out += buf;
    }
    return out;
}

// The initialisation vector followed by the AES-128-CBC encryption (mbed TLS, encrypt direction) of blocks
// that the caller has already padded to a multiple of 16 bytes: an encrypted string or stream as the
// producer writes it.
inline std::string encryptBlocks(const cBytes& key, const unsigned char iv[16], const std::string& padded) {
    unsigned char chain[16];
    memcpy(chain, iv, 16);
    std::string cipher(padded.size(), '\0');
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    mbedtls_aes_setkey_enc(&ctx, reinterpret_cast<const unsigned char*>(key.bytesBuf), 128);
    mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_ENCRYPT, padded.size(), chain,
                          reinterpret_cast<const unsigned char*>(padded.data()),
                          reinterpret_cast<unsigned char*>(&cipher[0]));
    mbedtls_aes_free(&ctx);
    return std::string(reinterpret_cast<const char*>(iv), 16) + cipher;
}

inline std::string quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command with its standard output into a file; returns the exit status and the output.
inline int run(const std::string& command, const cTempFolder& dir, std::string* output) {
    std::string outFile = dir.file("command.out");
    int status = std::system((command + " > " + quote(outFile) + " 2>&1").c_str());
    if (output) *output = readWholeFile(outFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs testkit/pdfwriter.py with the arguments; returns its output lines.
inline std::vector<std::string> writeDocument(const cTempFolder& dir, const std::string& args) {
    std::string out;
    int rc = run(std::string(KIVO_PYTHON) + " " + quote(std::string(KIVO_TESTKIT_DIR) + "/pdfwriter.py") + " " + args,
                 dir, &out);
    std::vector<std::string> lines;
    if (rc != 0) {
        lines.push_back("ERROR " + out);
        return lines;
    }
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text of object "num 0 obj" through its "endobj", as the engine's walk cuts it out.
inline cBytes objectText(const std::string& pdf, int num) {
    std::string header = "\n" + std::to_string(num) + " 0 obj";
    size_t at = pdf.find(header);
    if (at == std::string::npos) return cBytes();
    size_t end = pdf.find("endobj", at);
    if (end == std::string::npos) return cBytes();
    return cBytes(pdf.data() + at + 1, static_cast<int>(end + 6 - at - 1));
}

inline cBytes bytesOf(const std::string& s) { return cBytes(s.data(), static_cast<int>(s.size())); }

inline std::string stringOf(const cBytes& b) {
    return b.bytesBuf ? std::string(b.bytesBuf, static_cast<size_t>(b.bytesLen)) : std::string();
}

inline std::string hexOf(const cBytes& b) {
    cBytes hex;
    hex.setHex(b.bytesBuf, b.bytesLen);
    return stringOf(hex);
}

}  // namespace pdftest
