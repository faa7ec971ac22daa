cmake_minimum_required(VERSION 3.21)

# Checks the layering of the sources (run with cmake -P):
# - a file includes our headers only from its own folder or from a lower layer,
#   so no two folders include each other;
# - no file of the widget-free core includes a widget header.
# SOURCE_DIR: the project root; WIDGET_HEADERS_DIR: Qt's QtWidgets include folder.

# Lowest first; folders of one layer may not include each other.
set(layers
  "base"
  "platform/win32"
  "platform"
  "store"
  "intake upload dialogs"
  "app/engine"
  "app/ui"
  "dialogs/ui"
  "app")
set(gui_layers "app/ui" "dialogs/ui" "app")

set(level 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

file(GLOB widget_headers RELATIVE "${WIDGET_HEADERS_DIR}" "${WIDGET_HEADERS_DIR}/Q*")

set(failures "")
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    file(GLOB sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
    list(FIND gui_layers "${folder}" gui_index)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
      file(STRINGS "${source}" includes REGEX "^#include [\"<]")
      foreach(line IN LISTS includes)
        if(line MATCHES "^#include \"(.+)/([^/]+)\"")
          set(target "${CMAKE_MATCH_1}")
          if(NOT DEFINED level_of_${target})
            continue()
          endif()
          if(NOT target STREQUAL folder AND NOT level_of_${target} LESS level_of_${folder})
            list(APPEND failures "${name}: ${folder} may not include ${target} (${line})")
          endif()
        elseif(gui_index EQUAL -1 AND line MATCHES "^#include <(Qt[A-Za-z]*/)?([A-Za-z0-9_]+)>")
          if(CMAKE_MATCH_1 STREQUAL "QtWidgets/" OR (NOT CMAKE_MATCH_1 AND CMAKE_MATCH_2 IN_LIST widget_headers))
            list(APPEND failures "${name}: a core file includes a widget header (${line})")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Layering broken:\n${text}")
endif()
message(STATUS "Layering holds")
