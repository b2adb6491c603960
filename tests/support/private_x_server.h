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

}  // namespace test_support
