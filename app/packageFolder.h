// The folder that a downloaded update package is kept in until the system's installer reads it: one that only
// the user can write, so that no one else can put a file of their own at the package's name, redirect the
// download, or change the package between the download and the installer.
#pragma once

#include <string>

// The folder's path with every symbolic link resolved, when only the user can write it: a real folder (not a
// link) owned by the effective user and writable neither by its group nor by others, below folders that no one
// else can rename it out of (each owned by the user or by root, and writable by no one else unless sticky).
// Empty otherwise.
std::string privateFolder(const std::string& path);

// The folder for the update package, the first that is private of:
//   $XDG_RUNTIME_DIR;
//   <cache>/kivo/update (<cache> as certservice/userCacheFolder.h says), its missing folders made with mode
//   0700, and used only with mode exactly 0700;
//   a new folder made by mkdtemp in $TMPDIR (when it is an absolute path) or /tmp.
// Empty when there is none; nothing is written then.
std::string packageFolder();
