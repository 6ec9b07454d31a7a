// Storage for the byte, text and DER output containers: exactly len content bytes plus the trailing zero
// bytes, all zero-filled. Released with delete[].
#pragma once

char* newZeroedStorage(int len, int trailingZeros);
