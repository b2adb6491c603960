#include "app/input_thread_placeholder.h"

#include "foundation/log.h"

namespace Input {

cInputThreadInterface* CreateHWInputThread(double)
{
    db::Log(db::GAME_ID, "Input: the input thread is not built yet; no device is polled");
    return new cInputThreadInterface();
}

}  // namespace Input
