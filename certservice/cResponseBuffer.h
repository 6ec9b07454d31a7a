// cResponseBuffer: a growing, always NUL-terminated block that collects the body of a transfer.
#pragma once

#include <cstddef>

class cResponseBuffer {
public:
    char* data = nullptr;  // heap block of length + 1 bytes once initialised
    size_t length = 0;     // bytes held, without the NUL

    cResponseBuffer() = default;
    cResponseBuffer(const cResponseBuffer&) = delete;
    cResponseBuffer& operator=(const cResponseBuffer&) = delete;
    ~cResponseBuffer() { clear(); }

    void clear();  // releases the block; the buffer is empty and uninitialised
};

// length 0 and data a new 1-byte block holding the empty text. Out of memory: "malloc() failed\n" on standard
// error and the process ends with exit status 1.
void initResponseBuffer(cResponseBuffer* buf);

// libcurl's write function: appends size * nmemb bytes of chunk and a NUL, and returns their count. Out of
// memory ends the process as initResponseBuffer does.
size_t writeResponseCallback(const void* chunk, size_t size, size_t nmemb, cResponseBuffer* buf);
