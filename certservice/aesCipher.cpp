#include "certservice/aesCipher.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr int kBlockSize = 16;
constexpr int kEncrypt = 1;
constexpr int kDecrypt = 0;

// Derives key and IV from the material and salt. Missing material counts as empty: EVP_BytesToKey given no
// data reports a full key length without writing key or IV at all.
int deriveKey(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
              unsigned char key[32], unsigned char iv[16]) {
    static const unsigned char kNoMaterial[1] = {0};
    if (!keyMaterial || keyMaterialLen < 0) {
        keyMaterial = kNoMaterial;
        keyMaterialLen = 0;
    }
    int keyLen = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, keyMaterial, keyMaterialLen, kRounds, key, iv);
    if (keyLen != 32) {
        printf("Key size is %d bits - should be 256 bits\n", keyLen);
        return -1;
    }
    return 0;
}

// Sets ctx up for AES-256-CBC in the given direction (EVP_CipherInit_ex with 1 or 0 is EVP_EncryptInit_ex
// or EVP_DecryptInit_ex).
int initCipher(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt, EVP_CIPHER_CTX* ctx,
               int direction) {
    unsigned char key[32], iv[16];
    if (!ctx || deriveKey(keyMaterial, keyMaterialLen, salt, key, iv) != 0) return -1;
    EVP_CIPHER_CTX_reset(ctx);
    return EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, direction) == 1 ? 0 : -1;
}

// Runs *len bytes through the cipher of ctx in the given direction, starting again from the IV of the set-up.
// The output block has one block more room than the input, enough for the padding. A failed final step fails
// an encryption; in a decryption (bad padding, a length that is not a multiple of 16) only its output is
// dropped, unreported.
unsigned char* runCipher(EVP_CIPHER_CTX* ctx, const unsigned char* in, int* len, int direction) {
    if (!ctx || !len) return nullptr;
    int inLen = in && *len > 0 ? *len : 0;
    *len = 0;
    if (inLen > INT32_MAX - 2 * kBlockSize) return nullptr;
    unsigned char* out = new unsigned char[inLen + kBlockSize];
    int updateLen = 0, finalLen = 0;
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nullptr, direction) != 1 ||
        EVP_CipherUpdate(ctx, out, &updateLen, in, inLen) != 1) {
        delete[] out;
        return nullptr;
    }
    if (EVP_CipherFinal_ex(ctx, out + updateLen, &finalLen) != 1) {
        if (direction == kEncrypt) {
            delete[] out;
            return nullptr;
        }
        finalLen = 0;
    }
    *len = updateLen + finalLen;
    return out;
}

}  // namespace

int aesInitEncrypt(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
                   EVP_CIPHER_CTX* ctx) {
    return initCipher(keyMaterial, keyMaterialLen, salt, ctx, kEncrypt);
}

int aesInitDecrypt(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
                   EVP_CIPHER_CTX* ctx) {
    return initCipher(keyMaterial, keyMaterialLen, salt, ctx, kDecrypt);
}

unsigned char* aesEncrypt(EVP_CIPHER_CTX* ctx, const unsigned char* plain, int* len) {
    return runCipher(ctx, plain, len, kEncrypt);
}

unsigned char* aesDecrypt(EVP_CIPHER_CTX* ctx, const unsigned char* cipher, int* len) {
    return runCipher(ctx, cipher, len, kDecrypt);
}
