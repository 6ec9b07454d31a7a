// Collection of the KIVO image objects of a PDF held in memory: the file's raw bytes are scanned for
// indirect objects (" obj" .. "endobj") that hold a marker word ("QR-Code", "Attach-Image").
#pragma once

#include "util/cString.h"

// Decodes the QR symbol of every "QR-Code" image object and appends each decoded image to gQrImageList
// in file order; *qrCount receives their number. True when at least one image decoded.
bool collectQrImages(const char* pdf, int len, int* qrCount, bool encrypted);

// Inserts (attachment label, canonical digest hex) of every "Attach-Image" object into gAttachmentMap;
// the first object of a label wins, and later ones are neither decrypted further nor digested.
void collectAttachmentHashes(const char* pdf, int len, bool encrypted);

// One step of the object walk: from offset *cur of the file, the first indirect object (" obj" up to the
// end of its "endobj") that holds marker. *objPos receives the offset of its " obj", *markerPos (when not
// null) that of the marker, and *cur the offset just past its "endobj". False when the walk ends: no
// further " obj", or one without "endobj".
bool findMarkedObject(const char* pdf, int len, int* cur, const char* marker, int* objPos, int* markerPos);

// Offset of the first byte of the indirect object whose " obj" stands at offset objPos of the file:
// steps back over the generation number, one white-space character and the object number.
int findObjectStart(const char* pdf, int objPos);

// Text helpers on an object's text.
void appendWithoutBreaks(cString* out, const char* from, const char* end);
bool readQrCodeName(cString* out, cString* objectText);
int readObjectWidth(cString* objectText);
int readObjectHeight(cString* objectText);
