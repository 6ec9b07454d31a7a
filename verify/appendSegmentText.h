// appendSegmentText: appends one decoded QR segment to the decoder's growing result text, converted
// from its character set to UTF-8. A segment that does not convert (no converter for the character set,
// an invalid or incomplete sequence) is appended unchanged, so binary data passes through intact.
#pragma once

#include <cstddef>
#include <string>

// charset names the segment's character set for iconv; a null charset appends the bytes unchanged.
void appendSegmentText(std::string& result, const char* bytes, size_t count, const char* charset);
