// SPDX-License-Identifier: MIT
#pragma once

#include "one_based_table.hpp"

namespace lunt {

// Mode-4 tone numbers 1..21; 0 marks a number that carries no tone.
inline constexpr OneBasedTable<21> LuntFreqs{{0, 0, 1071, 0,    0, 0, 1207, 1241, 0,    0,   0,  //
                                              0, 0, 0,    1479, 0, 0, 0,    0,    1649, 1683}};

// Tone numbers of the 30 mode-4 code buttons: entry k is the first number of button k, entry
// k + 30 its second. Buttons 27 and 28 do not exist (0 in both halves).
inline constexpr OneBasedTable<60> LuntPairs{{
    3,  3,  3,  7,  7,  7,  7,  8,  8,  8,  8,  8,  15, 15, 15,
    15, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 0,  0,  3,  7,  //
    8,  20, 21, 8,  15, 20, 21, 3,  7,  15, 20, 21, 7,  8,  20,
    21, 3,  7,  8,  15, 21, 3,  7,  8,  15, 20, 0,  0,  7,  3,
}};

// Group tones of the keys "ДСП", "ДНЦ", "ЛОК", "РЕМ" (Tags 3..6 use entries 1..4).
inline constexpr OneBasedTable<4> GroupTones{{1400, 700, 1000, 2100}};

// The pilot tone of the mode-4 fixed signals, sounding together with their own tone, and the
// tones of "ОТБ" and "БЛК".
inline constexpr std::int32_t kPilotTone = 3100;
inline constexpr std::int32_t kOtbTone = 1139;
inline constexpr std::int32_t kBlkTone = 1343;

}  // namespace lunt
