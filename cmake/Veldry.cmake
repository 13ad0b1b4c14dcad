# Small declarative helpers shared by every folder.

# veldry_add_library(<name> ALIAS <Veldry::Alias> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(veldry_add_library name)
    cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    add_library(${ARG_ALIAS} ALIAS ${name})
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/common>
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# veldry_add_app(<target> SOURCES ... LIBS ...)
function(veldry_add_app name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# veldry_add_test(<name> SOURCES ... LIBS ... [SERVER])
# Each test executable is one ctest entry; SERVER marks tests that need the sandbox server.
function(veldry_add_test name)
    cmake_parse_arguments(ARG "SERVER" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Veldry::TestSupport)
    add_test(NAME ${name} COMMAND ${name})
    set(labels unit)
    if(ARG_SERVER)
        set(labels server)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # Windows are tested on a desktop's screen (1600x1000), not on the offscreen platform's
    # default of 800x600, which the suite's larger windows do not fit.
    set_tests_properties(${name} PROPERTIES
        LABELS "${labels}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/common/screen-1600x1000.json;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# veldry_install_sysconf(<file> <subdir> [RENAME <name>] [USER_SUBDIR <dir>])
# Installs a file of the system configuration into <sysconfdir>/<subdir> of the install prefix
# (/etc for /usr), decided when installing, so `cmake --install --prefix` counts. A prefix inside
# $HOME is a per-user install: the file goes to $XDG_CONFIG_HOME/<dir> (e.g. "autostart"), or
# nowhere when only the system reads it.
function(veldry_install_sysconf file subdir)
    cmake_parse_arguments(ARG "" "RENAME;USER_SUBDIR" "" ${ARGN})
    get_filename_component(source ${file} ABSOLUTE)
    if(NOT ARG_RENAME)
        get_filename_component(ARG_RENAME ${file} NAME)
    endif()
    install(CODE "set(veldry_source [[${source}]])
set(veldry_name [[${ARG_RENAME}]])
set(veldry_subdir [[${subdir}]])
set(veldry_user_subdir [[${ARG_USER_SUBDIR}]])
set(veldry_sysconfdir [[${CMAKE_INSTALL_SYSCONFDIR}]])
include([[${PROJECT_SOURCE_DIR}/cmake/InstallSysconf.cmake]])")
endfunction()
