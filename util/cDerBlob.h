// cDerBlob: the DER encoder's output buffer. Storage is exactly blobLen + 1 zero-filled bytes and is
// reallocated on every change; a default blob has no storage at all. Two blobs never share storage.
#pragma once

class cDerBlob {
public:
    int blobLen = 0;
    char* blobBuf = nullptr;  // null when the blob has no storage

    cDerBlob();
    explicit cDerBlob(int len);
    cDerBlob(const cDerBlob& other);
    ~cDerBlob();
    cDerBlob& operator=(const cDerBlob& other);

    void clear();
    bool allocate(int len);
    bool set(const void* src, int len);
    bool append(const void* src, int len);
};
