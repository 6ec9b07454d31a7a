// safeStrlen: the number of bytes before the terminating NUL; 0 for a null pointer.
#pragma once

int safeStrlen(const char* text);
