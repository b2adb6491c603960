#include "presentation/camera_data.h"

const char* CameraEase::GetEaseTypeString(ePredefinedEasing easing)
{
    switch (easing) {
        case Slow:
            return "Slow";
        case Normal:
            return "Normal";
        case Fast:
            return "Fast";
        case Custom:
            return "Custom";
    }
    return "???";
}

const char* CameraEase::GetEaseBlendString(eBlendFunction blend)
{
    switch (blend) {
        case Linear:
            return "Linear";
        case Quadratic:
            return "Quadratic";
        case Root:
            return "Root";
    }
    return "???";
}
