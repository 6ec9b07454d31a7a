// cBytes: the general byte container. Storage is exactly bytesLen + 4 zero-filled bytes (after shrink, the
// storage it had), so the content is NUL-terminated and a reader may look up to four bytes past its end.
#pragma once

class cBytes {
public:
    char* bytesBuf = nullptr;  // null when empty
    int bytesLen = 0;          // 0 when empty

    cBytes();
    explicit cBytes(int len);
    cBytes(const void* src, int len);
    cBytes(const cBytes& other);
    cBytes(cBytes&& other) noexcept;  // takes the storage; other is left empty
    ~cBytes();

    bool allocate(int len);
    void clear();
    void zeroFill();
    // Shortens the content to its first len bytes in place (0 empties it): the storage is kept and zeroed
    // from len on. False, with nothing changed, when len is negative or above bytesLen.
    bool shrink(int len);
    bool loadFile(const char* path);
    bool saveFile(const char* path) const;
    bool append(const void* src, int len);
    bool assignReversed(const void* src, int len);
    bool equals(const cBytes& other) const;
    cBytes& operator=(const cBytes& other);
    cBytes& operator=(cBytes&& other) noexcept;  // takes the storage; other is left empty
    bool setHex(const void* bytes, int n);
};
