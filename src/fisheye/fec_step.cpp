/*
 * Level is range-checked first, then the kind picks a linear formula; Move at level 3 gives 0.005
 * * 3 + 0.005 = 0.02.
 */
#include "fisheye/fec_step.h"

float FecStep(std::int32_t kind, std::int32_t level) {
    if (level < 1 || level > 7) {
        return 0.0f;
    }
    const float l = static_cast<float>(level);
    switch (kind) {
        case 0:
            return 0.001f * l + 0.004f;
        case 1:
            return 0.025f;
        case 2:
            return 0.005f * l + 0.005f;
        case 3:
            return 0.2f * l + 0.05f;
        default:
            return 0.0f;
    }
}
