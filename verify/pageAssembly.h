// Page assembly: groups the decoded QR images of gQrImageList into pages by their names ("%03d-%d":
// page number, index on the page), joins each page's payload pieces in index order, builds one cQRPage
// per page and appends the pages to gPageList.
#pragma once

#include <map>
#include <string>

// Builds the pages; *pageCount receives the number built. True when at least one page was built.
bool buildPages(int* pageCount);

// Offset of the payload piece in a QR text: after the sixth ':' of a "KIVO2" text (len + 1 when it has
// fewer than six), 24 for any other text.
int getPayloadOffset(const char* text, int len);

// The piece length of a QR text: its sixth non-empty ':'-separated field within the first 60 bytes,
// read as a decimal number; 0 when there is no such field.
int getPieceLength(const char* text, int len);

// '0'-'9', 'A'-'F', 'a'-'f'.
bool isHexDigit(unsigned ch);

// Reads the (label, hash) pairs of the attachment table ("attached_table") of a page's HTML, taken up
// to its first NUL, into attachments; the first pair of a label wins.
void readAttachmentTable(const char* html, int len, std::map<std::string, std::string>* attachments);
