// inflateWhole: decompresses a whole zlib or gzip stream (header detected automatically) into a
// caller-sized buffer in one inflate call. Returns the number of bytes written when the stream ended,
// otherwise zlib's status code (Z_BUF_ERROR -5 when dst is too small or the input ends early,
// Z_DATA_ERROR -3 for damaged data). A stream that asks for a preset dictionary gives Z_DATA_ERROR.
// Data after the end of the compressed stream is ignored.
#pragma once

#include <cstdint>

int inflateWhole(const void* src, uint32_t srcLen, void* dst, uint32_t dstCap);
