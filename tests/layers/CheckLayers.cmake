cmake_minimum_required(VERSION 3.25)
# Checks the include rules of the layers (run by ctest as LayersTest):
# - only common/mysql includes the MySQL client library's headers;
# - a manager folder includes another tool's headers only when its library links that tool;
# - manager/db includes no widget, Gui, window or tool header.
# SOURCE_DIR: the source tree; LINKS: lines "<folder>=<its library's link list>".
file(STRINGS ${LINKS} link_lines)
set(tools navigator console create privileges dba jobs replication)
set(problems)

file(GLOB_RECURSE sources LIST_DIRECTORIES false
     ${SOURCE_DIR}/common/*.cpp ${SOURCE_DIR}/common/*.h ${SOURCE_DIR}/manager/*.cpp
     ${SOURCE_DIR}/manager/*.h ${SOURCE_DIR}/assistant/*.cpp ${SOURCE_DIR}/assistant/*.h
     ${SOURCE_DIR}/setup/*.cpp ${SOURCE_DIR}/setup/*.h ${SOURCE_DIR}/viewer/*.cpp
     ${SOURCE_DIR}/viewer/*.h ${SOURCE_DIR}/dockmenu/*.cpp ${SOURCE_DIR}/dockmenu/*.h)
foreach(file IN LISTS sources)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    if(rel MATCHES "^common/mysql/")
        continue()
    endif()
    file(STRINGS ${file} hits REGEX "^#include <(mysql|mysqld_error|errmsg|mariadb|ma_)[^>]*>")
    foreach(hit IN LISTS hits)
        list(APPEND problems "${rel}: ${hit} (only common/mysql includes the client library)")
    endforeach()
endforeach()

# manager/db is the tools' database layer: Qt Core and the common libraries without windows.
file(GLOB_RECURSE db_sources ${SOURCE_DIR}/manager/db/*.cpp ${SOURCE_DIR}/manager/db/*.h)
foreach(file IN LISTS db_sources)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    file(STRINGS ${file} hits REGEX
         "^#include [<\"](Qt(Gui|Widgets)/|Q(Widget|Dialog|Label|Abstract[A-Za-z]*View|Application)[>.]|(ui|shell|grid|launch|navigator|console|create|privileges|dba|jobs|replication)/)")
    foreach(hit IN LISTS hits)
        list(APPEND problems "${rel}: ${hit} (manager/db includes no window code)")
    endforeach()
endforeach()

foreach(line IN LISTS link_lines)
    if(NOT line MATCHES "^([a-z]+)=(.*)$")
        continue()
    endif()
    set(folder ${CMAKE_MATCH_1})
    string(TOLOWER "${CMAKE_MATCH_2}" links)
    file(GLOB_RECURSE own ${SOURCE_DIR}/manager/${folder}/*.cpp ${SOURCE_DIR}/manager/${folder}/*.h)
    foreach(file IN LISTS own)
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
        file(STRINGS ${file} hits REGEX "^#include \"[a-z]+/")
        foreach(hit IN LISTS hits)
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" other "${hit}")
            if(other STREQUAL folder OR NOT other IN_LIST tools)
                continue()
            endif()
            if(NOT links MATCHES "veldry(::|_)${other}([|]|$)")
                list(APPEND problems
                     "${rel}: ${hit} (manager/${folder} does not link the ${other} library)")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "Layer rules broken:\n${text}")
endif()
message(STATUS "Layer rules hold")
