// Whole files through the steps the document window takes after the user picks a file: the encryption
// test, the password step with a fixed password, the reader update check and the verification, with an
// empty certificate cache and a certificate service that refuses every connection.
//
// Input: a whole file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzSupport.h"
#include "fuzz/isolatedEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzSupport::runOpenSequence(data, size);
    return 0;
}
