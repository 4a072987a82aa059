# SPDX-License-Identifier: GPL-3.0-or-later
# The build's version and source revision. The version is project()'s; the revision (the 40-digit
# commit of the checkout, 40 zeros outside a git checkout) is taken again at every build by the
# target korvane_revision, which rewrites generated/korvane_revision.h only when it changed: a
# build after a commit or a checkout never carries the revision of an earlier configure.
find_package(Git QUIET)
set(KORVANE_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane_build.h.in ${CMAKE_BINARY_DIR}/generated/korvane_build.h @ONLY)

set(_revision_header ${CMAKE_BINARY_DIR}/generated/korvane_revision.h)
set(_revision_command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${_revision_header}
    -DGIT_EXECUTABLE=${GIT_EXECUTABLE} -P ${CMAKE_CURRENT_LIST_DIR}/WriteRevision.cmake)
execute_process(COMMAND ${_revision_command})
add_custom_target(korvane_revision ALL COMMAND ${_revision_command}
                  BYPRODUCTS ${_revision_header} VERBATIM)
# The revision as configured, for whatever CMake itself needs it for.
file(STRINGS ${_revision_header} _revision_line REGEX "KORVANE_SOURCE_REVISION")
string(REGEX MATCH "[0-9a-f]+\"" KORVANE_SOURCE_REVISION "${_revision_line}")
string(REPLACE "\"" "" KORVANE_SOURCE_REVISION "${KORVANE_SOURCE_REVISION}")
if(KORVANE_SOURCE_REVISION STREQUAL "0000000000000000000000000000000000000000")
    message(STATUS "Not a git checkout: the source revision is 40 zeros")
endif()
