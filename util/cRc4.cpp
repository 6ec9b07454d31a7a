/*
 * Implements RC4. setKey builds the 256-entry permutation in sBox from the key. crypt XORs each
 * input byte with the next keystream byte, advancing idxI, idxJ and sBox as it goes. The state
 * carries over between crypt calls, so successive calls continue one keystream.
 */
#include "util/cRc4.h"

cRc4::cRc4() {}

cRc4::~cRc4() {}

void cRc4::setKey(const void* keyData, int keyLen) {
    idxI = 0;
    idxJ = 0;
    const unsigned char* key = static_cast<const unsigned char*>(keyData);
    if (!key || keyLen < 1 || keyLen > 32) return;
    for (int n = 0; n < 256; n++) sBox[n] = n;
    int j = 0;
    for (int i = 0; i < 256; i++) {
        // The key repeats over all 256 positions: a 5-byte key feeds key[3] at i = 3 and again at
        // i = 8.
        j = (j + sBox[i] + toUnsigned(key[i % keyLen])) % 256;
        swap(&sBox[i], &sBox[j]);
    }
}

void cRc4::crypt(const void* inData, void* outData, int len) {
    const unsigned char* in = static_cast<const unsigned char*>(inData);
    unsigned char* out = static_cast<unsigned char*>(outData);
    if (!in || !out) return;
    for (int k = 0; k < len; k++) cryptByte(in[k], out, k);  // each byte is read before it is written
}

void cRc4::cryptByte(unsigned char inByte, unsigned char* out, int pos) {
    idxI = (idxI + 1) % 256;
    idxJ = (idxJ + sBox[idxI]) % 256;
    swap(&sBox[idxI], &sBox[idxJ]);
    out[pos] = static_cast<unsigned char>(inByte ^ sBox[(sBox[idxI] + sBox[idxJ]) % 256]);
}

int cRc4::toUnsigned(unsigned char keyByte) { return keyByte; }

void cRc4::swap(int* a, int* b) {
    int t = *a;
    *a = *b;
    *b = t;
}
