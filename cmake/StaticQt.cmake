# SPDX-License-Identifier: GPL-3.0-or-later
# A static Qt (the Windows build, scripts/windows-qt) has no plugin folder to load from: every
# program links the plugins it needs. Qt's CMake files add each module's default plugins (the
# Windows platform, the image formats, the SQL drivers); the QML modules a program imports are
# added here, found by Qt's qmlimportscanner in the window's QML documents.
get_target_property(_qt_core_type Qt5::Core TYPE)
if(_qt_core_type STREQUAL "STATIC_LIBRARY")
    set(KORVANE_STATIC_QT ON)
else()
    set(KORVANE_STATIC_QT OFF)
endif()

# korvane_import_qml_plugins(TARGET): links the QML modules the window's documents import into
# TARGET, a program that loads them (the desktop program, a test of its views).
function(korvane_import_qml_plugins target)
    if(KORVANE_STATIC_QT)
        find_package(Qt5 5.15 REQUIRED COMPONENTS QmlImportScanner)
        qt5_import_qml_plugins(${target} PATH_TO_SCAN ${PROJECT_SOURCE_DIR}/app/qml)
    endif()
endfunction()
