#include "Progress.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace skylore {

void TProgressState::SetProgress(double done, double total) {
    if (!(total > 0))
        return;
    // nearbyint rounds halves to even in the default rounding mode.
    const double percent = std::nearbyint(done / total * 100.0);
    Percentage = static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

void TProgressState::Shown() {
    cancelled_ = false;
    ExtendedStatus.clear();
}

} // namespace skylore
