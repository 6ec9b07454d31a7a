// The encrypted certificate cache: one file per signer certificate in the per-user cache folder
// ($XDG_CACHE_HOME/kivo/cert/, by default ~/.cache/kivo/cert/), named by the upper-case hex of the serial
// bytes and ".cer", holding the AES-256-CBC ciphertext of the certificate text and its NUL. Key and IV come
// from fixed key material and salt, so equal texts give equal files. The folder is private to the user (mode
// 0700): a folder of trusted certificates that every user could write would let anyone plant a signer.
#pragma once

#include <string>

class cBytes;

extern const unsigned char CERT_CACHE_KEY_MATERIAL[32];
extern const unsigned char CERT_CACHE_SALT[8];

// The cache folder with its final slash; empty when neither XDG_CACHE_HOME nor a home folder is known.
std::string certCacheDir();

// The cache file of these serial bytes (every byte kept, a leading 00 too); empty without serial bytes or
// without a cache folder.
std::string certCachePath(const cBytes* serial);

// A new cBytes (the caller deletes it) with the ciphertext of text and its NUL; null when text is null or the
// cipher fails.
cBytes* encryptCacheText(const char* text);

// A new cBytes (the caller deletes it) with the plaintext of len bytes of data, the NUL that was encrypted
// included; empty when nothing decrypts, null when the cipher fails.
cBytes* decryptCacheBytes(const char* data, int len);

// True when the cache holds a certificate with this serial number; out (4,096 bytes) then holds its text and
// NUL. Every failure (null argument, no file, empty or damaged file, no certificate, another serial) is a
// miss that leaves out unchanged. The issuer plays no part in the lookup.
bool loadCachedCert(cBytes* issuerDn, cBytes* serial, char* out);

// Writes the entry for serial, replacing an existing one. Creates the cache folder (and its missing parents)
// with mode 0700 first when it is missing. Failures leave the cache unchanged, silently.
void storeCachedCert(const char* certText, cBytes* serial);
