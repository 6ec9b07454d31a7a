// Writing a downloaded file in place of the one at a path, whole or not at all: the content goes into a new file
// of its own beside the path ("<path>.XXXXXX", created exclusively with mode 0600) and is renamed to the path
// only once it is written out and synced. A reader of the path (the system's installer, another copy of the
// application) sees the earlier file or the complete new one, never a part; a write that fails removes only its
// own new file. The rename replaces whatever entry stands at the path (a symbolic link too) and never writes
// through it.
#pragma once

#include <cstddef>

// True when the file at path now holds the length bytes of data.
bool writePackageFile(const char* path, const char* data, size_t length);
