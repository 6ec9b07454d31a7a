#include "app/packageFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "certservice/userCacheFolder.h"

namespace {

// A real folder of the effective user that neither its group nor others can write.
bool isOwnFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder above a private one: whoever may add, rename or remove its entries must be the user or root, or the
// sticky bit keeps them from touching entries that are not theirs (as in /tmp).
bool isSafeParent(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// Every folder above the absolute, link-free path real.
bool parentsAreSafe(const std::string& real) {
    for (size_t slash = real.find('/'); slash != std::string::npos; slash = real.find('/', slash + 1)) {
        std::string parent = slash == 0 ? "/" : real.substr(0, slash);
        struct stat info;
        if (lstat(parent.c_str(), &info) != 0 || !isSafeParent(info)) return false;
    }
    return true;
}

std::string resolvedPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string resolved = real;
    free(real);
    return resolved;
}

// The user's cache folder for packages, made when missing; empty when it is not a private folder of mode
// exactly 0700 (a folder that someone planted at the name, or a link, is not used).
std::string cachePackageFolder() {
    std::string base = userCacheFolder();
    if (base.empty()) return "";
    std::string folder = base + "kivo/update";
    makePrivateFolders(folder + "/");
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || (info.st_mode & 07777) != 0700) return "";
    return privateFolder(folder);
}

// A new folder of mode 0700 in the temporary folder.
std::string newTemporaryFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kivo-update-XXXXXX";
    if (!mkdtemp(&pattern[0])) return "";
    std::string folder = privateFolder(pattern);
    if (folder.empty()) rmdir(pattern.c_str());
    return folder;
}

}  // namespace

std::string privateFolder(const std::string& path) {
    struct stat named;
    if (path.empty() || lstat(path.c_str(), &named) != 0 || !isOwnFolder(named)) return "";
    std::string real = resolvedPath(path);
    struct stat resolved;
    if (real.empty() || lstat(real.c_str(), &resolved) != 0 || !isOwnFolder(resolved)) return "";
    // The folder resolved is the one checked, not another swapped in meanwhile.
    if (resolved.st_dev != named.st_dev || resolved.st_ino != named.st_ino) return "";
    return parentsAreSafe(real) ? real : "";
}

std::string packageFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder = privateFolder(runtime);
        if (!folder.empty()) return folder;
    }
    std::string folder = cachePackageFolder();
    return folder.empty() ? newTemporaryFolder() : folder;
}
