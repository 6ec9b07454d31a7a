// Storage for the byte, text and DER output containers: exactly len content bytes plus the trailing zero
// bytes, all zero-filled. Released with delete[].
#pragma once

char* newZeroedStorage(int len, int trailingZeros);

// Bytes of such storage handed out by the process so far, trailing zeros included: tests read it before
// and after a piece of work to bound what that work allocates (a buffer regrown for every piece appended
// shows as a sum that grows with the square of the data).
long long zeroedStorageHandedOut();
