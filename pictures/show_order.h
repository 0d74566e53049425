// The order in which one pass of the show presents the pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/random.h"

namespace pictures {

// Fills showOrder[1..pictureCount] (entries that lie beyond the array are not
// written): 1, 2, ... when changeMode is 0, otherwise a uniformly random
// permutation drawn without replacement. Other entries are left alone.
void MakeShowOrder(std::vector<int32_t>& showOrder, int16_t changeMode, int32_t pictureCount,
                   toolkit::Random& random);

}  // namespace pictures
