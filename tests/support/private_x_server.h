#pragma once

// An X server of the test's own (Xvfb on the first free display number), so
// that tests which read a game's window back from the screen can run side by
// side: each one's window is the only window on its screen.

#include <sys/types.h>

#include <string>

namespace test_support {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // Starts the server with one screen of width x height at 24 bits and
    // waits until it takes connections. False (and `error` set) when Xvfb
    // cannot be started or does not answer in time.
    bool Start(int width, int height, std::string& error);

    // The display name to put in DISPLAY (":N"); empty before Start.
    const std::string& Name() const { return mName; }

private:
    pid_t mPid = -1;
    std::string mName;
};

// A private X server that DISPLAY names for the object's life, so that the
// windows the test opens or the programs it starts are the only ones on
// their screen; the display the process had comes back when it goes.
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // False (and `error` set, DISPLAY unchanged) when the server cannot start.
    bool Start(int width, int height, std::string& error);

private:
    PrivateXServer mServer;
    bool mStarted = false;
    bool mHadDisplay = false;
    std::string mOldDisplay;
};

}  // namespace test_support
