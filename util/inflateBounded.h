// inflateBounded: inflateWhole into a buffer of dstCap bytes of which only the first `keep` are stored.
// The stream is inflated piece by piece through zlib's streaming interface: the first `keep` bytes of
// the output go to dst, every byte after them is counted and discarded. The result is exactly what
// inflateWhole(src, srcLen, buffer, dstCap) returns for a buffer of dstCap bytes: the number of bytes the
// stream inflates to when it ends within dstCap bytes, otherwise zlib's status code (Z_BUF_ERROR -5 when
// the output needs more than dstCap bytes or the input ends early, Z_DATA_ERROR -3 for damaged data and
// for a stream that asks for a preset dictionary). So a caller bounds what inflation may produce without
// holding it all. dst must hold `keep` bytes (it may be null when keep is 0); keep above dstCap counts as
// dstCap. Data after the end of the compressed stream is ignored.
#pragma once

#include <climits>
#include <cstdint>

int inflateBounded(const void* src, uint32_t srcLen, void* dst, uint32_t keep, uint32_t dstCap);

// What inflateTrial returns when its limits stopped it before the stream's outcome was known.
const int kInflateUndecided = INT_MIN;

// inflateBounded that stops once it has read inLimit bytes of the stream or written outLimit bytes of
// output while the stream has neither ended nor failed: then kInflateUndecided. Otherwise the outcome was
// reached within the limits and the result is exactly inflateBounded's. So a caller learns what a stream's
// first bytes decide at a cost bounded by the limits, whatever the stream's length.
int inflateTrial(const void* src, uint32_t srcLen, void* dst, uint32_t keep, uint32_t dstCap, uint32_t inLimit,
                 uint32_t outLimit);
