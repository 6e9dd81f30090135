// SPDX-License-Identifier: MIT
#pragma once

#include "one_based_table.hpp"

namespace lunt {

// DTIV tone numbers 1..11. Not in frequency order: number 7 is 2000 Hz, number 8 is 890 Hz.
inline constexpr OneBasedTable<11> DtivFreqs{
    {316, 430, 585, 795, 1080, 1470, 2000, 890, 1215, 1360, 1620}};

}  // namespace lunt
