#pragma once

// Where the HTML and CSS readers report that they cut or stopped their input.
// The text fields adapt the movie's log to it; without one the warnings are
// dropped. Messages are fixed texts or fixed formats with the data as their
// arguments; a message is never used as a format.
class GMvTextLog {
public:
    virtual ~GMvTextLog() = default;
    virtual void LogWarning(const char* message) = 0;
    // Missing fonts and glyphs of the layout.
    virtual void LogError(const char* message) { LogWarning(message); }
};

// Limits on the work one reader call does for its input.
struct GMvTextInputLimits {
    static const unsigned MaxCharacters = 1u << 20;  // HTML or CSS characters per call
    static const unsigned MaxOpenElements = 256;     // open HTML elements
};
