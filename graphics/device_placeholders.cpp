#include "graphics/device_placeholders.h"

namespace Bloom {
void OnCreateDevice() {}
void OnResetDevice() {}
void OnLostDevice() {}
void OnDestroyDevice() {}
}  // namespace Bloom
