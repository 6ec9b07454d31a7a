// readAttachmentTable: the (label, digest) pairs of a page's attachment table, read from its HTML.
//
// Input: the page HTML.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "util/cBytes.h"
#include "verify/pageAssembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    // The page HTML comes from a cBytes, zero-terminated past its end.
    cBytes html(data, static_cast<int>(size));
    std::map<std::string, std::string> attachments;
    readAttachmentTable(html.bytesBuf, html.bytesLen, &attachments);
    // Every pair comes from the text: neither a label nor a digest is longer than the HTML.
    for (const auto& entry : attachments) {
        if (entry.first.size() > size || entry.second.size() > size) __builtin_trap();
    }
    return 0;
}
