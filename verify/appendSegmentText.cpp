#include "verify/appendSegmentText.h"

#include <iconv.h>
#include <vector>

void appendSegmentText(std::string& result, const char* bytes, size_t count, const char* charset) {
    if (count == 0 || !bytes) return;
    iconv_t converter = charset ? iconv_open("UTF-8", charset) : reinterpret_cast<iconv_t>(-1);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        result.append(bytes, count);
        return;
    }
    // Four output bytes per input byte hold the UTF-8 form of every supported character set.
    std::vector<char> converted(4 * count + 1, 0);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = count;
    char* out = converted.data();
    size_t outLeft = converted.size() - 1;
    bool failed = false;
    const size_t error = static_cast<size_t>(-1);
    while (inLeft > 0 && !failed) failed = iconv(converter, &in, &inLeft, &out, &outLeft) == error;
    // Finish a stateful encoding: a pending shift sequence counts as part of the text.
    if (!failed) failed = iconv(converter, nullptr, nullptr, &out, &outLeft) == error;
    iconv_close(converter);
    if (failed) {
        result.append(bytes, count);
        return;
    }
    // The whole converted text, zero bytes included: a segment of binary data that happens to be valid
    // in its character set must not lose what follows a zero byte.
    result.append(converted.data(), static_cast<size_t>(out - converted.data()));
}
