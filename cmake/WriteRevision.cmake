# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the source revision header: the 40-digit commit of the checkout, or 40 zeros outside a
# git checkout. Run at every build (the target korvane_revision) and once when the build is
# configured; the header is rewritten only when the revision changed, so that a build after a
# new commit names the new commit and an unchanged one recompiles nothing.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../korvane_revision.h [-DGIT_EXECUTABLE=...] -P WriteRevision.cmake
set(KORVANE_SOURCE_REVISION "")
if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
                    WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE KORVANE_SOURCE_REVISION
                    OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE _rev_result)
    if(NOT _rev_result EQUAL 0)
        set(KORVANE_SOURCE_REVISION "")
    endif()
endif()
if(NOT KORVANE_SOURCE_REVISION MATCHES "^[0-9a-f]+$" OR NOT KORVANE_SOURCE_REVISION MATCHES "^........................................$")
    set(KORVANE_SOURCE_REVISION "0000000000000000000000000000000000000000")
endif()
set(_content "#pragma once\n// Generated at build time: the source revision the build was made from.\n#define KORVANE_SOURCE_REVISION \"${KORVANE_SOURCE_REVISION}\"\n")
set(_old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} _old)
endif()
if(NOT _old STREQUAL _content)
    file(WRITE ${OUTPUT} "${_content}")
endif()
