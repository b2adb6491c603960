#pragma once

#include <cstdint>

#include "movieplayer/kernel/refcount.h"

// Placeholder of the loader's parse-control state (type 13) until the loader
// is built: the parse flags word that streams copy when they are initialised.
class GMvParseControl : public GMvState {
public:
    enum ParseFlags : uint32_t {
        Parse_Verbose = 0x01,
        Parse_VerboseAction = 0x02,
        Parse_VerboseShape = 0x10,
        Parse_VerboseMorphShape = 0x20,
    };

    explicit GMvParseControl(uint32_t parseOptions = 0) : GMvState(GMvState_ParseControl), ParseOptions(parseOptions) {}

    uint32_t GetParseFlags() const { return ParseOptions; }
    void SetParseFlags(uint32_t flags) { ParseOptions = flags; }

private:
    uint32_t ParseOptions;
};
