// Included by a fuzz target (once, in its only source file) whose engine must run isolated: defines the
// target's libFuzzer initialisation, which sets up the environment of fuzzSupport::isolateEngine.
#pragma once

#include "fuzz/fuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::isolateEngine();
    return 0;
}
