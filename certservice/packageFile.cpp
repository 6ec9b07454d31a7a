#include "certservice/packageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Writes the whole of data to the new file and closes it; false when any step fails (a full disk, a file size
// limit, an error that only the flush, the sync or the close reports).
bool writeAndClose(int fd, const char* data, size_t length) {
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return false;
    }
    bool written = length == 0 || fwrite(data, 1, length, file) == length;
    written = written && fflush(file) == 0 && fsync(fileno(file)) == 0;
    return fclose(file) == 0 && written;
}

}  // namespace

bool writePackageFile(const char* path, const char* data, size_t length) {
    if (!path || !*path || (!data && length > 0)) return false;
    std::string partial = std::string(path) + ".XXXXXX";
    // mkostemp opens with O_CREAT | O_EXCL (no existing file, and no link, is ever opened) and mode 0600.
    int fd = mkostemp(&partial[0], O_CLOEXEC);
    if (fd < 0) return false;
    if (!writeAndClose(fd, data, length) || rename(partial.c_str(), path) != 0) {
        unlink(partial.c_str());
        return false;
    }
    return true;
}
