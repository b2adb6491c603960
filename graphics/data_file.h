#pragma once

// Whole data files for the device's resources.

#include <vector>

namespace QGraphics {

// Util::LoadFile, but false while the virtual file system is not up (a device
// can be created before anything is mounted, and the file layer does not
// survive being called then).
bool ReadDataFile(const char* path, std::vector<unsigned char>& out);

}  // namespace QGraphics
