# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Renders the manual page for a reader without man(1): OUT.html, and
# OUT.txt as plain text with CR LF line ends, as Windows programs expect.
#   cmake -DMANDOC=mandoc -DPAGE=duration.1 -DOUT=duration -P render-manual.cmake
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_FILE ${OUT}.html COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
# The terminal rendering marks bold and underline by overstriking: a
# character, a backspace, and the character again or an underscore.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.txt "${text}")
