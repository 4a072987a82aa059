# SPDX-License-Identifier: GPL-3.0-or-later
# Toolchain file for the Windows build: MinGW-w64 from Debian (the compilers with POSIX threads,
# as the Qt that scripts/windows-qt builds uses). Pass the static Qt and hidapi for Windows as
# CMAKE_PREFIX_PATH, as scripts/windows-qt prints it:
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/MinGW.cmake \
#         -DCMAKE_PREFIX_PATH="$(scripts/windows-qt | tail -n 1)"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Libraries, headers and CMake packages come from the MinGW tree and the given prefixes only,
# never from the Linux system; programs (moc, rcc of the host) from anywhere.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt Linguist's tools compile the translations on this machine: the host's lrelease and lupdate
# (Debian's qttools5-dev-tools), of the same Qt version.
file(GLOB _linguist_dir LIST_DIRECTORIES true /usr/lib/*-linux-gnu/cmake/Qt5LinguistTools)
if(_linguist_dir)
    list(GET _linguist_dir 0 _linguist_dir)
    set(Qt5LinguistTools_DIR ${_linguist_dir} CACHE PATH "The host's Qt Linguist tools")
endif()
