// cString: a NUL-terminated text with C-string semantics. Storage is strLen + 4 zero-filled bytes (after
// adopt, the adopted storage, zero-filled from strLen on).
// A string holds at most kMaxLength characters: a longer text is refused (false, no change), never cut.
#pragma once

#include <climits>

class cBytes;

class cString {
public:
    static constexpr int kMaxLength = INT_MAX / 2;  // 1 GiB - 1 characters

    char* strBuf = nullptr;  // null when the string has never held text or was cleared
    int strLen = 0;

    cString();
    explicit cString(const char* text);
    cString(const cString&) = delete;
    cString& operator=(const cString&) = delete;
    ~cString();

    void clear();
    bool append(const char* text);
    bool appendChar(char c);
    bool appendN(const char* text, int n);
    bool assign(const char* text);
    // Takes over the storage of bytes, which is left empty, instead of copying it: the text is its content
    // up to the first zero byte. False when that text is empty (the string is then empty too) or too long
    // (nothing changes).
    bool adopt(cBytes* bytes);
    int find(const char* pattern, int from) const;
    int copyTo(cString* out, int pos, int n) const;
    int compare(const char* text) const;
    bool left(cString* out, int n) const;
    bool mid(cString* out, int pos, int n) const;
    bool rest(cString* out, int pos) const;

private:
    void takeCopy(const char* text, int n);  // replaces the content with n characters of text
};
