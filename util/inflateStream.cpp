/*
 * Shares zlib setup and result mapping. openInflate zeroes and initialises a stream,
 * inflateOutcome turns its last status into a byte count or an error, and closeInflate returns
 * that after ending the stream.
 */
#include "util/inflateStream.h"

#include <climits>
#include <cstring>

int openInflate(z_stream* stream, const void* src, uint32_t srcLen) {
    memset(stream, 0, sizeof(*stream));
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(src));
    stream->avail_in = src ? srcLen : 0;
    return inflateInit2(stream, 15 + 32);  // 32 KiB window, zlib or gzip header
}

int inflateOutcome(const z_stream* stream, int status) {
    // Clamping keeps a huge count positive, so it never reads as an error status.
    if (status == Z_STREAM_END) return stream->total_out > INT_MAX ? INT_MAX : static_cast<int>(stream->total_out);
    if (status == Z_NEED_DICT) return Z_DATA_ERROR;
    return status;
}

int closeInflate(z_stream* stream, int status) {
    int result = inflateOutcome(stream, status);
    inflateEnd(stream);
    return result;
}
