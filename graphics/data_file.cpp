#include "graphics/data_file.h"

#include "foundation/file_util.h"

namespace QGraphics {

bool ReadDataFile(const char* path, std::vector<unsigned char>& out)
{
    return path && Util::LoadFile(path, out);
}

}  // namespace QGraphics
