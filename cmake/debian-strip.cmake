# Run by CPack after it has staged the Debian package: strips the program
# as Debian's dh_strip does, which also drops the compiler's .comment
# section that a plain strip keeps.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_DURATION_STRIP} --remove-section=.comment --remove-section=.note ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
