# SPDX-License-Identifier: MIT
# Turns NEWS into a Debian changelog.
#
#   cmake -DNEWS=file -DCHANGELOG=file -DPACKAGE=name -DVERSION=x.y.z
#         -DMAINTAINER="Name <address>" -P NewsToChangelog.cmake
#
# NEWS is written in textweave's own conventions, newest release first. Each
# release is a heading, "PACKAGE VERSION (YYYY-MM-DD)" underlined with "=",
# followed by its items: paragraphs that open with "- ", their later lines
# indented by two spaces. An item becomes a "  * " entry of the changelog,
# its later lines indented by four spaces. The newest release must be
# VERSION, the project's, so that the packages never carry a changelog that
# stops short of their own version.

foreach(var NEWS CHANGELOG PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "NewsToChangelog.cmake: -D${var}=... is missing")
  endif()
endforeach()

# The day of the week of a date, as Debian changelogs write it (Sakamoto's
# method).
function(day_of_week year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${weekday} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# "Fri, 18 Dec 2026 00:00:00 +0000" for "2026-12-18", as date -R writes it.
function(changelog_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${iso}")
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  set(day_digits ${CMAKE_MATCH_3})
  math(EXPR day "${CMAKE_MATCH_3}")
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    message(FATAL_ERROR "${NEWS}: ${iso} is no date")
  endif()
  day_of_week(${year} ${month} ${day} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR index "${month} - 1")
  list(GET months ${index} month_name)
  set(${out} "${weekday}, ${day_digits} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The lines as a list: a semicolon in the text would split one, so it
# travels as a placeholder.
file(READ "${NEWS}" news)
string(REPLACE ";" "<semicolon>" news "${news}")
string(REPLACE "\n" ";" lines "${news}")
set(changelog "")
set(trailer "")
set(first_version "")
set(expect_underline FALSE)
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  if(expect_underline)
    if(NOT line MATCHES "^=+$")
      message(FATAL_ERROR "${NEWS}:${line_number}: the release's heading must be underlined with \"=\"")
    endif()
    set(expect_underline FALSE)
  elseif(line MATCHES "^${PACKAGE} ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9-]+)\\)$")
    set(release ${CMAKE_MATCH_1})
    changelog_date(${CMAKE_MATCH_2} date)
    if(first_version STREQUAL "")
      set(first_version ${release})
    else()
      string(APPEND changelog "${trailer}\n")
    endif()
    string(APPEND changelog "${PACKAGE} (${release}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n")
    set(expect_underline TRUE)
  elseif(first_version STREQUAL "")
    message(FATAL_ERROR "${NEWS}:${line_number}: expected a heading \"${PACKAGE} VERSION (YYYY-MM-DD)\"")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${NEWS}:${line_number}: expected an item, \"- \" and its text, or one of its lines indented by two spaces")
  endif()
endforeach()

if(first_version STREQUAL "")
  message(FATAL_ERROR "${NEWS} holds no release")
endif()
if(NOT first_version STREQUAL VERSION)
  message(FATAL_ERROR "${NEWS}: the newest release is ${first_version}, the project's version ${VERSION}: add an entry for ${VERSION} at the top")
endif()
string(APPEND changelog "${trailer}")
string(REPLACE "<semicolon>" ";" changelog "${changelog}")
file(WRITE "${CHANGELOG}" "${changelog}")
