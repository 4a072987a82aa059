# SPDX-License-Identifier: GPL-3.0-or-later
# Where the installed files go (below the install prefix; the Debian package's prefix is /usr):
#   bin/                     the three programs, under the names users type: korvane,
#                            korvane-diagnostics, korvane-cli
#   lib/<multiarch>/korvane/ the project's own shared libraries, private to the programs, found
#                            through a RUNPATH relative to each file ($ORIGIN); outside the
#                            linker's own folders, so that no ldconfig run is needed
#   lib/udev/rules.d/        the udev rule that hands the meter to the user at the machine
#   share/...                the desktop entry, icons, AppStream metainfo and man pages
#                            (packaging/)
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(KORVANE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/korvane)
else()
    set(KORVANE_INSTALL_LIBDIR lib/korvane)
endif()

# korvane_install_program(TARGET NAME): installs the program TARGET as bin/NAME. The build tree
# keeps its own names (Korvane, Diagnostics); a generic name must not land in /usr/bin.
function(korvane_install_program target name)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KORVANE_INSTALL_LIBDIR}")
    install(TARGETS ${target} RUNTIME DESTINATION bin)
    get_target_property(_output ${target} OUTPUT_NAME)
    if(NOT _output)
        set(_output ${target})
    endif()
    if(NOT _output STREQUAL name)
        # install(TARGETS) cannot rename; the file is moved once it is in place (and stripped).
        install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${_output}${CMAKE_EXECUTABLE_SUFFIX}\"
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${name}${CMAKE_EXECUTABLE_SUFFIX}\")")
    endif()
endfunction()

# korvane_install_library(TARGET): installs the shared library TARGET into the private folder;
# its RUNPATH finds the project's other libraries beside it. No headers, no development links.
# A static library (the Windows build) is in the programs already: nothing to install.
function(korvane_install_library target)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
        return()
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${KORVANE_INSTALL_LIBDIR} NAMELINK_SKIP
                              RUNTIME DESTINATION bin)
endfunction()
