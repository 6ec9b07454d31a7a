/*
 * Defines the one platform table and helpers that every backend shares.
 */
#include "app/platform.h"

#include <cstring>

cPlatform gPlatform;

std::string bundleInfoValue(const char* key) {
    if (key && strcmp(key, "CFBundleShortVersionString") == 0) return KIVO_VERSION;
    return "";
}

// Trailing slashes go, but a lone "/" stays: "/tmp/" with "a" gives "/tmp/a", "/" gives "/a", ""
// gives "a".
std::string appendPathComponent(const std::string& directory, const char* component) {
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return component;
    if (path != "/") path += '/';
    return path + component;
}
