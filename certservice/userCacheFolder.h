// The user's cache folder, the base of the application's own per-user folders (the certificate cache, the
// update package): $XDG_CACHE_HOME when it is an absolute path, as the XDG base directory rules say, otherwise
// ~/.cache.
#pragma once

#include <string>

// The cache folder with its final slash; empty when neither XDG_CACHE_HOME nor a home folder is known.
std::string userCacheFolder();

// Creates every missing folder of path (which ends with a slash) with mode 0700; folders that are there are
// left as they are, so the caller checks the one it uses.
void makePrivateFolders(const std::string& path);
