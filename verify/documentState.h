// The engine's per-document state: one instance per process, holding the last verified document.
// The shell reads it only through the accessors below.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "util/cBytes.h"
#include "util/cList.h"

class cQRPage;

extern cList gPageList;                                 // cQRPage* in page order; owns the records
extern cList gQrImageList;                              // cQRImage* in file order; owns the records
// Attachment label -> hex DigestInfo; looked up by a label in place as well (std::less<>).
extern std::map<std::string, std::string, std::less<>> gAttachmentMap;
extern cBytes* gPdfFileKey;                             // file key of the last password step, owned
extern bool gPdfAesV2;                                  // the last password step found "AESV2"
extern std::string gUpdateUrl;                          // URL of the last update record read
extern int gCurrentPage;                                // index of the page on show

int getPageCount();
cQRPage* getPage(int index);
int getCurrentPageIndex();
void setCurrentPageIndex(int index);
void clearDocument();
