// The steps before verification: encryption test, password, and the document's offer of a newer reader.
#pragma once

#include <string>

bool isPdfEncrypted(const char* pdf, int len);
bool openPdfSecurity(const char* pdf, int len, std::string password, std::string* message);
bool checkUpdateOffer(const char* pdf, int len, const char* appVersion, bool encrypted);
// True when the download failed.
bool downloadUpdate(const char* path);
