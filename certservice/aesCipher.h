// AES-256-CBC with PKCS#7 padding through OpenSSL's cipher interface, key and IV derived from key material
// and a salt by EVP_BytesToKey (SHA-1, 5 iterations).
#pragma once

#include <openssl/evp.h>

// Derive key and IV and set ctx up for encryption (or decryption). 0, or -1 after printing
// "Key size is %d bits - should be 256 bits\n" when the derivation gives no 32-byte key. Null key material
// counts as empty; a null salt derives without salt.
int aesInitEncrypt(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
                   EVP_CIPHER_CTX* ctx);
int aesInitDecrypt(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
                   EVP_CIPHER_CTX* ctx);

// Encrypts *len bytes from the IV of the set-up and sets *len to the ciphertext length. Returns a new block
// (the caller delete[]s it), or null with *len 0 when the cipher fails.
unsigned char* aesEncrypt(EVP_CIPHER_CTX* ctx, const unsigned char* plain, int* len);

// Decrypts *len bytes and sets *len to the plaintext length. A failed final step (bad padding, a length that
// is not a multiple of 16) is not reported: only what the update step produced counts. Returns a new block
// (the caller delete[]s it), or null with *len 0 when the cipher fails otherwise.
unsigned char* aesDecrypt(EVP_CIPHER_CTX* ctx, const unsigned char* cipher, int* len);
