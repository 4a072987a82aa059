# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a Ninja file that compiles, syntax only, every C++ source of the libraries and programs
# with a Windows cross compiler, using the build's own flags and definitions as compile_commands.json
# of a configured build tree records them (scripts/check-windows runs it).
#
#   cmake -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<source tree>
#         -DCOMPILER=x86_64-w64-mingw32-g++-posix -DOUTPUT=<dir> -P cmake/WindowsCheck.cmake
#
# Sources of the tests, benchmarks and fuzz targets are left out (they may use POSIX freely), and
# so are the files the build generates and the emulated hidraw meter (simulator/hidraw: umockdev,
# Linux only, for the tests and korvane-image serve-hidraw). Qt's headers are Debian's; the Linux mkspec folder is
# swapped for Windows' (win32-g++), and -fPIC, which means nothing there, is dropped.
# With -DBUILT_COMMANDS=<windows build>/compile_commands.json, the sources that the Windows build
# compiles for real are left out too.
foreach(var COMPILE_COMMANDS SOURCE_DIR COMPILER OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WindowsCheck: ${var} is not set")
    endif()
endforeach()

set(_built "")
if(BUILT_COMMANDS)
    file(READ ${BUILT_COMMANDS} _json)
    string(JSON _count LENGTH "${_json}")
    math(EXPR _last "${_count} - 1")
    foreach(i RANGE ${_last})
        string(JSON _file GET "${_json}" ${i} file)
        list(APPEND _built ${_file})
    endforeach()
endif()

file(READ ${COMPILE_COMMANDS} _json)
string(JSON _count LENGTH "${_json}")
math(EXPR _last "${_count} - 1")

# Ninja's own escaping for text in a command ($) and for paths in a build line ($, blank, colon).
function(ninja_escape_path out path)
    string(REPLACE "$" "$$" path "${path}")
    string(REPLACE " " "$ " path "${path}")
    string(REPLACE ":" "$:" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(_ninja "rule syntax\n  command = cd $dir && $cmd && : > $out\n  description = $src\n\n")
set(_sources "")
foreach(i RANGE ${_last})
    string(JSON _file GET "${_json}" ${i} file)
    string(JSON _dir GET "${_json}" ${i} directory)
    string(JSON _command GET "${_json}" ${i} command)
    file(RELATIVE_PATH _relative ${SOURCE_DIR} ${_file})
    if(_relative MATCHES "^\\.\\./" OR _relative MATCHES "^(build[^/]*|tests|bench|fuzz|simulator/hidraw)/"
       OR NOT _relative MATCHES "\\.cpp$")
        continue()
    endif()
    list(FIND _sources ${_relative} _seen)
    list(FIND _built ${_file} _compiled)
    if(NOT _seen EQUAL -1 OR NOT _compiled EQUAL -1)
        continue() # a source built into two targets (a test's copy) is checked once
    endif()
    list(APPEND _sources ${_relative})

    # "<compiler> <flags...> -o <object> -c <source>"
    # (not a REGEX REPLACE with ^, which CMake applies again after each match)
    string(FIND "${_command}" " " _space)
    string(SUBSTRING "${_command}" ${_space} -1 _command)
    string(PREPEND _command "${COMPILER}")
    string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" " -fsyntax-only ${_file}" _command "${_command}")
    string(REPLACE " -fPIC" "" _command "${_command}")
    string(REPLACE "/mkspecs/linux-g++" "/mkspecs/win32-g++" _command "${_command}")
    string(REPLACE "$" "$$" _command "${_command}")

    string(MAKE_C_IDENTIFIER ${_relative} _stamp)
    ninja_escape_path(_escaped_stamp "${OUTPUT}/${_stamp}.ok")
    ninja_escape_path(_escaped_source "${_file}")
    string(REPLACE "$" "$$" _escaped_dir "${_dir}")
    string(APPEND _ninja "build ${_escaped_stamp}: syntax ${_escaped_source}\n"
                         "  dir = ${_escaped_dir}\n  cmd = ${_command}\n  src = ${_relative}\n")
endforeach()

list(LENGTH _sources _checked)
if(_checked EQUAL 0)
    message(FATAL_ERROR "WindowsCheck: no source of the libraries and programs in ${COMPILE_COMMANDS}")
endif()
file(MAKE_DIRECTORY ${OUTPUT})
file(WRITE ${OUTPUT}/build.ninja "${_ninja}")
string(REPLACE ";" "\n" _list "${_sources}")
file(WRITE ${OUTPUT}/sources.txt "${_list}\n")
message(STATUS "WindowsCheck: ${_checked} sources")
