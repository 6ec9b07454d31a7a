/*
 * Finds the per-user cache folder and creates a path's folders one level at a time.
 */
#include "certservice/userCacheFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string homeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    struct passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

std::string userCacheFolder() {
    const char* xdg = getenv("XDG_CACHE_HOME");
    std::string base;
    // A relative or empty XDG_CACHE_HOME is ignored; HOME, then the password entry, gives the
    // fallback.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home = homeFolder();
        if (home.empty()) return "";
        base = home + "/.cache";
    }
    if (base.back() != '/') base += '/';
    return base;
}

void makePrivateFolders(const std::string& path) {
    // Starting at index 1 skips the root slash; each prefix up to a slash is created, and the walk
    // stops at the first failure.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}
