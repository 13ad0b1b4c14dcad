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
