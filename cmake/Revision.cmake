# The build's source revision: the 40-digit commit of the checkout, fixed when the build is
# configured. A build outside a git checkout uses 40 zeros and says so.
find_package(Git QUIET)
set(KORVANE_SOURCE_REVISION "")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE KORVANE_SOURCE_REVISION
                    OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE _rev_result)
    if(NOT _rev_result EQUAL 0)
        set(KORVANE_SOURCE_REVISION "")
    endif()
endif()
if(NOT KORVANE_SOURCE_REVISION MATCHES "^[0-9a-f]+$" OR NOT KORVANE_SOURCE_REVISION MATCHES "^........................................$")
    message(STATUS "Not a git checkout: the source revision is 40 zeros")
    set(KORVANE_SOURCE_REVISION "0000000000000000000000000000000000000000")
endif()
set(KORVANE_VERSION "2.4.2")
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane_build.h.in ${CMAKE_BINARY_DIR}/generated/korvane_build.h @ONLY)
