# Fails when a QObject class of one of our shared libraries is not exported by name: on Windows a
# connection to its signals made outside its DLL would find no signal, and its meta-object would
# not be reachable there (see the top-level CMakeLists.txt).
# Run as: cmake -DROOT=<source root> -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

# Each folder's headers, then the export macro of the library they belong to.
set(rules
    "platform/*.h|VELMORA_PLATFORM_EXPORT"
    "app/core/*.h|VELMORA_CORE_EXPORT"
    "app/services/*.h|VELMORA_CORE_EXPORT"
    "app/theme/*.h|VELMORA_UI_EXPORT"
    "app/elements/*.h|VELMORA_UI_EXPORT"
    "app/kit/*.h|VELMORA_UI_EXPORT"
    "app/screens/*.h|VELMORA_UI_EXPORT")

set(faults "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 pattern)
    list(GET parts 1 macro)
    if(pattern MATCHES "^platform/")
        file(GLOB files "${ROOT}/${pattern}")
    else()
        file(GLOB_RECURSE files "${ROOT}/${pattern}")
    endif()
    foreach(file IN LISTS files)
        file(READ "${file}" text)
        # A class head up to its brace, followed by Q_OBJECT.
        string(REGEX MATCHALL "class[ \t\n]+[A-Za-z_ \t\n]+[^;{]*{[ \t\n]*Q_OBJECT" heads "${text}")
        foreach(head IN LISTS heads)
            if(NOT head MATCHES "class[ \t\n]+${macro}[ \t\n]")
                string(REGEX MATCH "class[^\n]*" line "${head}")
                file(RELATIVE_PATH shown "${ROOT}" "${file}")
                string(APPEND faults "  ${shown}: ${line} (needs ${macro})\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "QObject classes of a shared library that are not exported by name:\n"
                        "${faults}")
endif()
