// SPDX-License-Identifier: MIT
#pragma once

#include "one_based_table.hpp"

namespace lunt {

// SR-34 tone numbers 1..20 (modes 2 and 3); 0 marks a number that carries no tone.
inline constexpr OneBasedTable<20> Sr34Freqs{{0, 1071, 0, 0,    0, 1207, 1241, 0, 1309, 0,  //
                                              0, 1411, 0, 1479, 0, 1547, 1581, 0, 1649, 1683}};

// Tone numbers of the 30 mode-3 (SIP-1) code buttons, in two halves of 30; 29 and 30 do not exist.
inline constexpr OneBasedTable<60> Sip1Pairs{{
    2,  2,  2,  6,  6,  6,  6,  7,  7,  7,  7,  7,  14, 14, 14,
    14, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 2,  14, 0,  0,  //
    7,  19, 20, 7,  14, 19, 20, 2,  6,  14, 19, 20, 6,  7,  19,
    20, 2,  6,  7,  14, 20, 2,  6,  7,  14, 19, 14, 2,  0,  0,
}};

// Tone numbers of the 30 mode-2 (SIP-2) code buttons, in two halves of 30; 29 and 30 do not exist.
inline constexpr OneBasedTable<60> Sip2Pairs{{
    16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17,
    17, 17, 17, 12, 12, 12, 12, 12, 12, 9,  9,  9,  9,  0,  0,  //
    2,  6,  7,  9,  12, 14, 17, 19, 20, 2,  6,  7,  9,  12, 14,
    16, 19, 20, 2,  6,  7,  14, 19, 20, 6,  14, 16, 20, 0,  0,
}};

// The duty pair of "Передача" (entry 1 then 2) and "Прием" (entry 2 then 1).
inline constexpr OneBasedTable<2> Sr34DutyPair{{2227, 2295}};

}  // namespace lunt
