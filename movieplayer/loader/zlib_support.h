#pragma once

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/refcount.h"

class GMvStream;

// The loader state (type 30) that inflates compressed movie data.
class GMvZlibSupportBase : public GMvState {
public:
    GMvZlibSupportBase() : GMvState(GMvState_ZlibSupport) {}

    // A new inflating file over the zlib data at the file's position that
    // yields at most maxLength bytes (a movie header's declared length); the
    // caller owns the reference. Null when it cannot be allocated.
    virtual GFile* CreateZlibFile(GFile* file, int64_t maxLength) = 0;
    // Inflates the zlib data at the stream's position into at most size bytes
    // of dest and leaves the stream right after the compressed bytes it used.
    // True when the compressed data ended properly; failures are logged
    // through the stream, and dest keeps what was inflated.
    virtual bool InflateWrapper(GMvStream* stream, void* dest, unsigned size) = 0;
};

class GMvZlibSupport : public GMvZlibSupportBase {
public:
    GFile* CreateZlibFile(GFile* file, int64_t maxLength) override;
    bool InflateWrapper(GMvStream* stream, void* dest, unsigned size) override;
};
