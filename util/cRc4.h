// cRc4: the RC4 stream cipher. Keys are limited to 1..32 bytes; setKey with any other length only resets
// the indices and leaves the permutation as it was.
#pragma once

class cRc4 {
public:
    int sBox[256] = {};
    int idxI = 0;
    int idxJ = 0;

    cRc4();
    ~cRc4();

    void setKey(const void* key, int keyLen);
    void crypt(const void* in, void* out, int len);  // in may equal out
    void cryptByte(unsigned char inByte, unsigned char* out, int pos);
    static int toUnsigned(unsigned char keyByte);
    static void swap(int* a, int* b);
};
