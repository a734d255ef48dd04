# Fails when a file includes a folder above its own layer, so that `ls` keeps telling the layers.
# Run as: cmake -DROOT=<source root> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Each folder, then the folders its files may include besides their own.
set(rules
    "platform|platform"
    "app/theme|theme"
    "app/core|core platform"
    "app/services|core services platform"
    "app/kit|theme kit core"
    "app/elements|theme kit elements core")

set(faults "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^#include \"[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" reached "${line}")
            if(NOT reached IN_LIST allowed)
                file(RELATIVE_PATH shown "${ROOT}" "${file}")
                string(APPEND faults "  ${shown}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes that reach above their layer:\n${faults}")
endif()
