#include "util/inflateStream.h"

#include <climits>
#include <cstring>

int openInflate(z_stream* stream, const void* src, uint32_t srcLen) {
    memset(stream, 0, sizeof(*stream));
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(src));
    stream->avail_in = src ? srcLen : 0;
    return inflateInit2(stream, 15 + 32);  // 32 KiB window, zlib or gzip header
}

bool startsAsInflatable(const void* src, uint32_t srcLen) {
    if (!src || srcLen < 2) return false;
    const unsigned char* b = static_cast<const unsigned char*>(src);
    if (b[0] == 0x1F && b[1] == 0x8B) return true;
    bool deflate = (b[0] & 0x0F) == Z_DEFLATED && (b[0] >> 4) <= 7;
    bool checked = ((b[0] << 8) | b[1]) % 31 == 0;
    bool presetDictionary = (b[1] & 0x20) != 0;
    return deflate && checked && !presetDictionary;
}

int closeInflate(z_stream* stream, int status) {
    int result = status;
    if (status == Z_STREAM_END)
        result = stream->total_out > INT_MAX ? INT_MAX : static_cast<int>(stream->total_out);
    else if (status == Z_NEED_DICT)
        result = Z_DATA_ERROR;
    inflateEnd(stream);
    return result;
}
