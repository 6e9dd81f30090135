# SPDX-License-Identifier: MIT
# The release this tree is, from the newest entry of debian/changelog, where each release is
# written down once:
#   lunt (1.1.0) unstable; urgency=medium
#   ...
#    -- The LUNT developers <...>  Thu, 24 Dec 2026 12:00:00 +0000
# Sets LUNT_RELEASE_VERSION (1.1.0), LUNT_RELEASE_DATE (2026-12-24, for the AppStream metadata)
# and LUNT_RELEASE_MONTH (December 2026, for the man pages).
set(lunt_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lunt_changelog})
file(STRINGS ${lunt_changelog} lunt_heading LIMIT_COUNT 1)
if(NOT lunt_heading MATCHES "^lunt \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not start with 'lunt (X.Y.Z) ': ${lunt_heading}")
endif()
set(LUNT_RELEASE_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${lunt_changelog} lunt_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT lunt_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "the newest entry of debian/changelog has no date: ${lunt_trailer}")
endif()
set(lunt_day ${CMAKE_MATCH_1})
set(lunt_month_abbreviation ${CMAKE_MATCH_2})
set(lunt_year ${CMAKE_MATCH_3})
set(lunt_abbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(lunt_months January February March April May June July August September October November
    December)
list(FIND lunt_abbreviations ${lunt_month_abbreviation} lunt_index)
if(lunt_index EQUAL -1)
  message(FATAL_ERROR "unknown month in debian/changelog: ${lunt_trailer}")
endif()
list(GET lunt_months ${lunt_index} lunt_month)
math(EXPR lunt_month_number "${lunt_index} + 1")
if(lunt_month_number LESS 10)
  set(lunt_month_number 0${lunt_month_number})
endif()
string(LENGTH ${lunt_day} lunt_day_digits)
if(lunt_day_digits EQUAL 1)
  set(lunt_day 0${lunt_day})
endif()
set(LUNT_RELEASE_DATE ${lunt_year}-${lunt_month_number}-${lunt_day})
set(LUNT_RELEASE_MONTH "${lunt_month} ${lunt_year}")
