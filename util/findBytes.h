// findBytes: the first occurrence of a byte pattern lying wholly inside [data, data + len).
// Null when data or pattern is null, a length is below 1, or the data is shorter than the pattern.
#pragma once

const char* findBytes(const void* data, int len, const char* pattern, int patLen);
