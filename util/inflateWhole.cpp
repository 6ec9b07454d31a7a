#include "util/inflateWhole.h"

#include "util/inflateStream.h"

int inflateWhole(const void* src, uint32_t srcLen, void* dst, uint32_t dstCap) {
    z_stream stream;
    int status = openInflate(&stream, src, srcLen);
    if (status != Z_OK) return status;
    stream.next_out = static_cast<Bytef*>(dst);
    stream.avail_out = dst ? dstCap : 0;
    // Under Z_FINISH a stream that did not end gives Z_BUF_ERROR, never Z_OK.
    return closeInflate(&stream, inflate(&stream, Z_FINISH));
}
