# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a text of the window has no translation: runs lupdate over the program's sources into
# a copy of each translation (the same options as the update-translations target) and looks for
# unfinished messages, i.e. texts that are new or changed since the translation was made.
#   cmake -DLUPDATE=lupdate "-DSOURCES=folder;file..." -DWORK=folder "-DTRANSLATIONS=a.ts;b.ts" -P ...
foreach(ts ${TRANSLATIONS})
    get_filename_component(name ${ts} NAME)
    set(copy ${WORK}/${name})
    file(MAKE_DIRECTORY ${WORK})
    configure_file(${ts} ${copy} COPYONLY)
    execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none -extensions cpp,h,qml
                            ${SOURCES} -ts ${copy}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lupdate failed on ${name}: ${output}")
    endif()
    file(READ ${copy} content)
    # A semicolon would split CMake's lists.
    string(REPLACE ";" "@semicolon@" content "${content}")
    # A message: its source, any comments, then its translation.
    set(message "<message[^>]*>[^<]*<source>[^<]*</source>[^<]*")
    string(APPEND message "(<[a-z]*comment>[^<]*</[a-z]*comment>[^<]*)*<translation")
    string(REGEX MATCHALL "${message} type=\"unfinished\"" unfinished "${content}")
    string(REGEX MATCHALL "${message}" messages "${content}")
    list(LENGTH messages count)
    if(count EQUAL 0)
        message(FATAL_ERROR "${name}: lupdate found no texts in ${SOURCES}")
    endif()
    if(unfinished)
        set(list "")
        foreach(entry ${unfinished})
            string(REGEX REPLACE ".*<source>([^<]*)</source>.*" "\\1" source "${entry}")
            string(REPLACE "@semicolon@" ";" source "${source}")
            string(APPEND list "\n  ${source}")
        endforeach()
        message(FATAL_ERROR "${name}: texts without a translation (build the target "
                            "update-translations and translate them):${list}")
    endif()
    message(STATUS "${name}: all ${count} texts translated")
endforeach()
