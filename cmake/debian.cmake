# duration as Debian builds its packages: linked dynamically against the C
# library, so that the C library's security updates reach it, with the
# hardening flags that dpkg-buildflags gives, and with a copyright file
# and a changelog in /usr/share/doc/duration.  The package is
# reproducible: every time in it is SOURCE_DATE_EPOCH, taken from the last
# commit when the environment gives none.

if(DURATION_STATIC)
    message(FATAL_ERROR "DURATION_DEBIAN needs DURATION_STATIC=OFF")
endif()

# hardening=+all adds bind-now to Debian's default stack protector,
# fortify and relro.  Run in the source directory, dpkg-buildflags maps
# that directory to "." in the compiled paths, so where the checkout lies
# does not show in the program.
function(duration_dpkg_buildflags var flag)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${flag}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${var} ${flags} PARENT_SCOPE)
endfunction()
duration_dpkg_buildflags(cppflags CPPFLAGS)
duration_dpkg_buildflags(cxxflags CXXFLAGS)
duration_dpkg_buildflags(ldflags LDFLAGS)
target_compile_options(duration PRIVATE ${cppflags} ${cxxflags})
target_link_options(duration PRIVATE ${ldflags})

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(DURATION_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE DURATION_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
    endif()
    if(NOT DURATION_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        message(FATAL_ERROR "No SOURCE_DATE_EPOCH and no git history to take it from")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${DURATION_SOURCE_DATE_EPOCH})
endif()
message(STATUS "duration: package times are SOURCE_DATE_EPOCH=${DURATION_SOURCE_DATE_EPOCH}")
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH.
string(TIMESTAMP DURATION_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The licence text as a copyright file's paragraph: indented by one space,
# an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence_text "${licence_text}")
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
set(doc ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${doc}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${doc}/changelog OUTPUT_FILE ${doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# cpack reads SOURCE_DATE_EPOCH when it writes the archives.
file(WRITE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${DURATION_SOURCE_DATE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_DURATION_STRIP ${CMAKE_STRIP})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-strip.cmake)
