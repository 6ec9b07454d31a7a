// cDerName: an X.509 Name, or any SEQUENCE whose children are wanted as a list. Each item of items points
// at one child's encoding in the decoded buffer (nodeData) with its whole length (nodeLen).
#pragma once

#include "util/cDerAny.h"
#include "util/cDerBlob.h"
#include "util/cList.h"

class cDerName : public cDerAny {
public:
    cList items;

    cDerName();
    ~cDerName();

    bool decode(const char* data, int len, int tag, int cls);
    // Copies the encoding of item index (an index <= 0 gives the first) into out.
    bool getItem(int index, cDerBlob* out) const;
};
