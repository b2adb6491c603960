#pragma once

#include <unistd.h>

#include <string>

// The path of a program built beside the running test program (tools and
// probes land in the same folder), or "" when the test's own path is unknown.
inline std::string SiblingProgram(const char* name)
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}
