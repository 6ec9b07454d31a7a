#include "util/inflateWhole.h"

#include <climits>
#include <cstring>
#include <zlib.h>

int inflateWhole(const void* src, uint32_t srcLen, void* dst, uint32_t dstCap) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    stream.avail_in = src ? srcLen : 0;
    stream.next_out = static_cast<Bytef*>(dst);
    stream.avail_out = dst ? dstCap : 0;
    int status = inflateInit2(&stream, 15 + 32);  // 32 KiB window, zlib or gzip header
    if (status != Z_OK) return status;
    status = inflate(&stream, Z_FINISH);
    int result;
    if (status == Z_STREAM_END)
        result = stream.total_out > INT_MAX ? INT_MAX : static_cast<int>(stream.total_out);
    else if (status == Z_NEED_DICT)
        result = Z_DATA_ERROR;  // no dictionary to offer; a positive code would pass for a byte count
    else
        result = status;  // under Z_FINISH a stream that did not end gives Z_BUF_ERROR, never Z_OK
    inflateEnd(&stream);
    return result;
}
