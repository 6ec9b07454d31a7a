// The zlib steps that the whole-buffer inflate and the bounded inflate share: opening a stream with
// automatic zlib / gzip header detection, and turning its last status into the caller's result.
#pragma once

#include <cstdint>
#include <zlib.h>

// Prepares stream to inflate srcLen bytes at src (none when src is null); returns zlib's status (Z_OK).
int openInflate(z_stream* stream, const void* src, uint32_t srcLen);

// The outcome of a stream whose last status was status, as closeInflate returns it; the stream stays open.
int inflateOutcome(const z_stream* stream, int status);

// Ends the stream and returns its outcome: the number of bytes written when inflate reported the stream's
// end (at most INT_MAX), Z_DATA_ERROR for a stream that asks for a preset dictionary (there is none to
// offer, and the positive Z_NEED_DICT would pass for a byte count), otherwise the status itself.
int closeInflate(z_stream* stream, int status);
