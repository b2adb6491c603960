#pragma once

// Finds the installed face the system draws a family name in: movies name
// device fonts ("Times New Roman", "Arial") that no font map lists, and they
// must still measure and draw in a face of the same kind (serif, sans,
// mono). The system's matcher sits behind this interface so a host or a
// test may give its own.

#include <memory>
#include <string>

struct GMvSystemFontFace {
    std::string File;
    unsigned FaceIndex = 0;
    bool Bold = false, Italic = false;  // the face's own style
};

class GMvSystemFontMatcher {
public:
    virtual ~GMvSystemFontMatcher() = default;
    // The face for family in the style asked; false when there is none.
    virtual bool Match(const char* family, bool bold, bool italic, GMvSystemFontFace* out) = 0;
};

// The system's font matcher (fontconfig); null when it does not start.
std::shared_ptr<GMvSystemFontMatcher> GMvCreateSystemFontMatcher();
