#include "app/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

cPlatform gPlatform;

std::string bundleInfoValue(const char* key) {
    if (key && strcmp(key, "CFBundleShortVersionString") == 0) return KIVO_VERSION;
    return "";
}

std::string appendPathComponent(const std::string& directory, const char* component) {
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return component;
    if (path != "/") path += '/';
    return path + component;
}

bool fileExistsAtPath(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Only a new file: an existing one, or a link planted at the path, is left alone.
bool createEmptyFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    return close(fd) == 0;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }
