#include "movieplayer/services/interval_timer.h"

GASIntervalTimer::~GASIntervalTimer() = default;
