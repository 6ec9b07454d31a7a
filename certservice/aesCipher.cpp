#include "certservice/aesCipher.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr int kBlockSize = 16;

int deriveKey(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
              unsigned char key[32], unsigned char iv[16]) {
    if (!keyMaterial || keyMaterialLen < 0) keyMaterialLen = 0;
    int keyLen = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, keyMaterial, keyMaterialLen, kRounds, key, iv);
    if (keyLen != 32) {
        printf("Key size is %d bits - should be 256 bits\n", keyLen);
        return -1;
    }
    return 0;
}

}  // namespace

int aesInitEncrypt(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
                   EVP_CIPHER_CTX* ctx) {
    unsigned char key[32], iv[16];
    if (!ctx || deriveKey(keyMaterial, keyMaterialLen, salt, key, iv) != 0) return -1;
    EVP_CIPHER_CTX_reset(ctx);
    return EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv) == 1 ? 0 : -1;
}

int aesInitDecrypt(const unsigned char* keyMaterial, int keyMaterialLen, const unsigned char* salt,
                   EVP_CIPHER_CTX* ctx) {
    unsigned char key[32], iv[16];
    if (!ctx || deriveKey(keyMaterial, keyMaterialLen, salt, key, iv) != 0) return -1;
    EVP_CIPHER_CTX_reset(ctx);
    return EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv) == 1 ? 0 : -1;
}

unsigned char* aesEncrypt(EVP_CIPHER_CTX* ctx, const unsigned char* plain, int* len) {
    if (!ctx || !len) return nullptr;
    int inLen = plain && *len > 0 ? *len : 0;
    *len = 0;
    if (inLen > INT32_MAX - 2 * kBlockSize) return nullptr;
    unsigned char* cipher = new unsigned char[inLen + kBlockSize];
    int updateLen = 0, finalLen = 0;
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nullptr) != 1 ||
        EVP_EncryptUpdate(ctx, cipher, &updateLen, plain, inLen) != 1 ||
        EVP_EncryptFinal_ex(ctx, cipher + updateLen, &finalLen) != 1) {
        delete[] cipher;
        return nullptr;
    }
    *len = updateLen + finalLen;
    return cipher;
}

unsigned char* aesDecrypt(EVP_CIPHER_CTX* ctx, const unsigned char* cipher, int* len) {
    if (!ctx || !len) return nullptr;
    int inLen = cipher && *len > 0 ? *len : 0;
    *len = 0;
    if (inLen > INT32_MAX - 2 * kBlockSize) return nullptr;
    // The update step may hand out up to one block more than it is given.
    unsigned char* plain = new unsigned char[inLen + kBlockSize];
    int updateLen = 0, finalLen = 0;
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nullptr) != 1 ||
        EVP_DecryptUpdate(ctx, plain, &updateLen, cipher, inLen) != 1) {
        delete[] plain;
        return nullptr;
    }
    if (EVP_DecryptFinal_ex(ctx, plain + updateLen, &finalLen) != 1) finalLen = 0;
    *len = updateLen + finalLen;
    return plain;
}
