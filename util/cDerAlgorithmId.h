// cDerAlgorithmId: an AlgorithmIdentifier, the algorithm's OID and its optional parameters of any type.
#pragma once

#include "util/cDerAny.h"
#include "util/cDerBlob.h"
#include "util/cDerOid.h"

class cDerAlgorithmId : public cDerAny {
public:
    cDerOid algorithm;
    cDerAny parameters;  // tlvData is null when the parameters are absent

    bool decode(const char* data, int len, int tag, int cls);
    bool encode(cDerBlob* out, int tag, int cls);
    bool hasParameters() const { return parameters.tlvData != nullptr; }
};
