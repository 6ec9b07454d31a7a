// hmacSha256: HMAC (RFC 2104) with SHA-256 and a 64-byte block; signs both directions of the certificate
// query protocol.
#pragma once

// out receives the 32-byte HMAC of msgLen bytes of msg under keyLen bytes of key. A key over 64 bytes is
// replaced by its SHA-256. A null msg or key, or a length below 0, counts as empty.
void hmacSha256(const void* msg, int msgLen, const char* key, int keyLen, unsigned char out[32]);
