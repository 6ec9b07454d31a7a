// cDerValidity: the Validity of a certificate, both times as UTCTime.
#pragma once

#include "util/cDerAny.h"
#include "util/cDerBlob.h"

class cDerValidity : public cDerAny {
public:
    cDerAny notBefore;
    cDerAny notAfter;

    bool decode(const char* data, int len, int tag, int cls);
    bool encode(cDerBlob* out, int tag, int cls);
};
