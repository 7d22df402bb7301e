# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# linux-cpus.txt, beside this file, read by column name as
# packaging/lib/cpus.py reads it for the scripts: its header comment,
# "# cpu" and a space or a tab, names the columns, and a line with more or
# fewer columns than it names is refused.
#
#   duration_cpu_field(CPU COLUMN VARIABLE)   CPU's value in COLUMN
function(duration_cpu_field cpu column variable)
    set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux-cpus.txt)
    file(STRINGS ${table} header REGEX "^# cpu[ \t]" LIMIT_COUNT 1)
    if(NOT header)
        message(FATAL_ERROR "${table} has no header that names its columns, # cpu ...")
    endif()
    string(REGEX REPLACE "^#[ \t]+" "" header "${header}")
    string(STRIP "${header}" header)
    string(REGEX REPLACE "[ \t]+" ";" header "${header}")
    list(LENGTH header columns)
    list(FIND header ${column} index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${table} has no column ${column}")
    endif()
    file(STRINGS ${table} lines REGEX "^[^#]")
    unset(value)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        string(REGEX REPLACE "[ \t]+" ";" words "${line}")
        list(LENGTH words count)
        if(NOT count EQUAL columns)
            message(FATAL_ERROR "${table}: a line that its header does not describe: ${line}")
        endif()
        list(GET words 0 name)
        if(name STREQUAL cpu)
            list(GET words ${index} value)
        endif()
    endforeach()
    if(NOT cpu OR NOT DEFINED value)
        message(FATAL_ERROR "${table} has no CPU '${cpu}'")
    endif()
    set(${variable} ${value} PARENT_SCOPE)
endfunction()
