#pragma once

// What the X server shows: the picture of the largest window on the screen,
// read from the server's own frame buffer, as a player would see it. Tests
// of a running game read its frames so, without any hook in the program.
// (The X headers stay in the .cpp: their macros would reach other tests.)

#include <string>
#include <vector>

namespace test_support {

struct ScreenImage {
    int width = 0, height = 0;
    std::string rgb;  // three bytes a pixel, top row first
    bool Empty() const { return width <= 0 || height <= 0; }
    const unsigned char* At(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
    }
};

// The largest mapped window on the default screen of $DISPLAY; empty (and
// `error` set) when there is no display or no such window.
ScreenImage GrabLargestWindow(std::string& error);

// Gives the largest mapped window the keyboard focus and taps each key (X
// key names: "Return", "Down", ...) through the server's test extension, as
// a keyboard would. False (and `error` set) when there is no display, no
// such window, no test extension or a key name the server does not know.
bool TapKeysOnLargestWindow(const std::vector<std::string>& keys, std::string& error);

// Resizes the largest mapped window to width x height, as a player dragging
// its frame through a window manager would. False (and `error` set) when
// there is no display or no such window.
bool ResizeLargestWindow(int width, int height, std::string& error);

}  // namespace test_support
