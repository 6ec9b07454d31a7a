// Small helpers shared by the support library's tests: hex conversion, running a tool, reading a file.
// Temporary folders are cTempFolder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testSupport.h"

namespace utiltest {

inline std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string toHex(const void* data, int len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < len; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

inline std::vector<unsigned char> readFile(const std::string& path) {
    std::string content = readWholeFile(path);
    return std::vector<unsigned char>(content.begin(), content.end());
}

}  // namespace utiltest
