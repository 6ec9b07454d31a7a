// inflateWhole: one-call decompression of a zlib or gzip stream into a buffer of a given size; and the
// trial inflation, whose outcome, where it gives one, is the whole inflation's.
//
// Input: two bytes giving the output capacity (big-endian, in bytes), then the compressed stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/inflateBounded.h"
#include "util/inflateWhole.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x7FFFFFFF) return 0;
    const uint32_t capacity = static_cast<uint32_t>(data[0]) << 8 | data[1];
    std::vector<uint8_t> source(data + 2, data + size);  // exactly the stream: no slack to read past
    std::vector<uint8_t> out(capacity + 1);
    const uint8_t guard = 0xA5;
    out[capacity] = guard;
    int produced = inflateWhole(source.data(), static_cast<uint32_t>(source.size()), out.data(), capacity);
    // Never more than the capacity, and nothing written past it.
    if (produced > static_cast<int>(capacity) || out[capacity] != guard) __builtin_trap();
    for (uint32_t limit : {16u, 4096u}) {
        int trial = inflateTrial(source.data(), static_cast<uint32_t>(source.size()), nullptr, 0, capacity, limit, limit);
        if (trial != kInflateUndecided && trial != produced) __builtin_trap();
    }
    return 0;
}
