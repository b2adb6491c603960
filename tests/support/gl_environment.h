#pragma once

// Test executables that open a GL context link tests/support/gl_environment.cpp,
// which also gives the leak checker its suppressions for the driver's libraries.
namespace gfxtest {

// Pins every shared object loaded so far (called once a context exists).
void PinLoadedLibraries();

}  // namespace gfxtest
