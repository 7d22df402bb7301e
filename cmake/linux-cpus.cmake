# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# linux-cpus.txt, beside this file, read by column name, as its header
# comment names the columns; packaging/lib/cpus.sh and
# packaging/lib/parts.py are the same reading for the scripts.
#
#   duration_cpu_field(CPU COLUMN VARIABLE)   CPU's value in COLUMN
function(duration_cpu_field cpu column variable)
    set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux-cpus.txt)
    file(STRINGS ${table} header REGEX "^# cpu[ \t]")
    string(REGEX REPLACE "^# " "" header "${header}")
    string(REGEX REPLACE "[ \t]+" ";" header "${header}")
    list(FIND header ${column} index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${table} has no column ${column}")
    endif()
    file(STRINGS ${table} line REGEX "^${cpu}[ \t]")
    if(NOT cpu OR NOT line)
        message(FATAL_ERROR "${table} has no CPU '${cpu}'")
    endif()
    string(REGEX REPLACE "[ \t]+" ";" line "${line}")
    list(GET line ${index} value)
    set(${variable} ${value} PARENT_SCOPE)
endfunction()
