// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace lunt {

// A caption as a person types it, for comparing: runs of spaces become one, spaces at either
// end go, and Latin and Cyrillic capitals become small letters ("ПЕРЕДАЧА" = "передача",
// "Циркуляр  2 / 7" = "циркуляр 2 / 7").
std::string CaptionKey(std::string_view text);

}  // namespace lunt
