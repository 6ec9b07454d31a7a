// The certification authority's signature on every page: the signer certificate comes from the local
// cache or the certificate service, and its RSA key must turn the page's CA signature value into the
// SHA-256 digest of the CA-signed data (as a UTF-16LE widened Base64 text).
#pragma once

class cBytes;
class cQRPage;

// Checks pages 0 .. pageCount - 1 of gPageList. True when every page with QR codes verified (or there
// is none); false when a page failed or a signer certificate could not be had. A page whose payload did
// not parse never verifies, whatever its signature holds.
bool verifyPageSignatures(int pageCount);

// dst[2k] = src[k], dst[2k + 1] = 0 for every byte of dst below dstLen (dstLen is twice the number of
// characters taken from src).
void widenToUtf16Le(const char* src, char* dst, int dstLen);

// The bytes the authority signs for one page: 5F 41 33, the digest block, 5F 40 01, the kind byte, the
// whole 7F42, 7F43 and 7F44 records that are present, and the whole 5F51 element of the CA record.
// False (out emptied) when the digest block is empty, the kind byte is 0 or the CA signing time is absent.
bool buildCaSignedData(const cQRPage* page, cBytes* out);

// SHA-256 of the widened Base64 text of data (32 bytes into digest).
void digestWidenedBase64(const cBytes& data, unsigned char digest[32]);

