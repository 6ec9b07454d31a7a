// The verification driver: verifies a whole PDF held in memory and reports one result message.
#pragma once

#include <string>

bool verifyDocument(const char* pdf, int len, int* qrCount, int* pageCount, bool encrypted,
                    std::string* message);

// Tag finders for joining page HTML when printing all pages.
int findHtmlOpenTag(const char* text);
int findHtmlCloseTag(const char* text);
int findBodyCloseTag(const char* text);
int findBodyOpenTag(const char* text, unsigned* closeOffset);
