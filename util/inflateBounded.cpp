#include "util/inflateBounded.h"

#include <memory>

#include "util/inflateStream.h"

namespace {
// Where the output past the kept bytes is written before it is dropped.
const uint32_t kDiscardSize = 64 * 1024;

// Each thread keeps one inflate state, reset for every stream, and one area for the dropped output: a file
// of many small images then costs no allocation per stream for them.
struct cThreadInflater {
    z_stream stream;
    bool ready = false;
    std::unique_ptr<Bytef[]> discard;
    ~cThreadInflater() {
        if (ready) inflateEnd(&stream);
    }
};

// The thread's inflate state, prepared for srcLen bytes at src, or null when zlib could not make one.
z_stream* threadInflate(const void* src, uint32_t srcLen, cThreadInflater** inflater) {
    thread_local cThreadInflater own;
    if (!own.ready) {
        if (openInflate(&own.stream, nullptr, 0) != Z_OK) return nullptr;
        own.ready = true;
    } else if (inflateReset(&own.stream) != Z_OK) {
        return nullptr;
    }
    own.stream.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    own.stream.avail_in = src ? srcLen : 0;
    *inflater = &own;
    return &own.stream;
}
}  // namespace

int inflateBounded(const void* src, uint32_t srcLen, void* dst, uint32_t keep, uint32_t dstCap) {
    return inflateTrial(src, srcLen, dst, keep, dstCap, UINT32_MAX, UINT32_MAX);
}

int inflateTrial(const void* src, uint32_t srcLen, void* dst, uint32_t keep, uint32_t dstCap, uint32_t inLimit,
                 uint32_t outLimit) {
    if (keep > dstCap) keep = dstCap;
    if (keep > 0 && !dst) return Z_STREAM_ERROR;
    cThreadInflater* inflater = nullptr;
    // Only the first inLimit bytes are offered: a stream that asks for more is undecided.
    z_stream* open = threadInflate(src, srcLen < inLimit ? srcLen : inLimit, &inflater);
    if (!open) return Z_MEM_ERROR;
    z_stream& stream = *open;
    int status = Z_OK;
    uint32_t room = dstCap;  // output space left, as in a buffer of dstCap bytes
    for (;;) {
        // The kept bytes first, then the discard area over and over, never more than the room left.
        uint32_t produced = static_cast<uint32_t>(stream.total_out);
        if (produced >= outLimit) return kInflateUndecided;
        if (produced < keep) {
            stream.next_out = static_cast<Bytef*>(dst) + produced;
            stream.avail_out = keep - produced;
        } else {
            if (!inflater->discard) inflater->discard.reset(new Bytef[kDiscardSize]);
            stream.next_out = inflater->discard.get();
            stream.avail_out = room < kDiscardSize ? room : kDiscardSize;
        }
        // A trial writes no further than its output limit.
        if (stream.avail_out > outLimit - produced) stream.avail_out = outLimit - produced;
        uint32_t offered = stream.avail_out;
        // Z_FINISH in every call: a stream that ends in its first call needs no window, and one that does
        // not goes on in the next call as with Z_NO_FLUSH.
        status = inflate(&stream, Z_FINISH);
        room -= offered - stream.avail_out;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        // The stream did not end. With input left out of the trial, what follows decides.
        if (stream.avail_in == 0 && stream.total_in < srcLen) return kInflateUndecided;
        // It waits for input (there is none left) or for output space.
        if (stream.avail_out > 0 || room == 0) {
            status = Z_BUF_ERROR;
            break;
        }
    }
    return inflateOutcome(&stream, status);
}
