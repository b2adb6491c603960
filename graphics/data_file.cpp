#include "graphics/data_file.h"

#include <physfs.h>

#include "foundation/file_util.h"

namespace QGraphics {

bool ReadDataFile(const char* path, std::vector<unsigned char>& out)
{
    if (!path || !PHYSFS_isInit()) return false;
    return Util::LoadFile(path, out);
}

}  // namespace QGraphics
