// cDerOid: an OBJECT IDENTIFIER element with conversions to and from its dotted text form.
#pragma once

#include "util/cDerAny.h"

class cDerOid : public cDerAny {
public:
    static const int kTextCapacity = 128;
    char dottedText[kTextCapacity] = {};  // written only by toText

    // The dotted form of the decoded value ("0.0" for an empty value). Arcs that no longer fit the
    // buffer are left out together with every arc after them.
    const char* toText();
    // Sets the content from a dotted text ("1.2.840.113549", blanks also separate arcs); class 0.
    bool fromText(const char* text);
};
