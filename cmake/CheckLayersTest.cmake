cmake_minimum_required(VERSION 3.21)

# Tests the layering check itself (run with cmake -P): copies the sources of
# the tree into WORK_DIR, plants one breach at a time and expects
# cmake/CheckLayers.cmake to fail on each, naming the planted file; the tree
# without a breach, and with files it must accept, passes.
# SOURCE_DIR: the project root; WIDGET_HEADERS_DIR: Qt's QtWidgets include
# folder; WORK_DIR: a scratch folder (emptied first).

set(tree "${WORK_DIR}/tree")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${tree}")
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(entry IN LISTS top_entries)
  if(NOT entry MATCHES "^build" AND NOT entry STREQUAL ".git" AND IS_DIRECTORY "${SOURCE_DIR}/${entry}"
     AND NOT EXISTS "${SOURCE_DIR}/${entry}/CMakeCache.txt")
    file(COPY "${SOURCE_DIR}/${entry}" DESTINATION "${tree}" FILES_MATCHING REGEX "\\.(h|cpp)$")
  endif()
endforeach()

set(failures "")

# Runs the check on the scratch tree; its exit code and output into the
# variables `code` and `output` of the caller.
function(run_check)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -DWIDGET_HEADERS_DIR=${WIDGET_HEADERS_DIR}
                          -P "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(code "${result}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

# expect_breach(WHAT FILE TEXT [NAMED]): FILE (relative to the tree) holding
# TEXT must make the check fail with a line that names NAMED (default FILE).
function(expect_breach what file text)
  set(named "${file}")
  if(ARGC GREATER 3)
    set(named "${ARGV3}")
  endif()
  file(WRITE "${tree}/${file}" "${text}\n")
  run_check()
  file(REMOVE "${tree}/${file}")
  get_filename_component(folder "${tree}/${file}" DIRECTORY)
  file(GLOB left "${folder}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${folder}")
  endif()
  string(FIND "${output}" "${named}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    list(APPEND failures "not caught: ${what} (${file}: ${text})\n${output}")
    set(failures "${failures}" PARENT_SCOPE)
  else()
    message(STATUS "caught: ${what}")
  endif()
endfunction()

run_check()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "The check fails on the unplanted tree:\n${output}")
endif()
message(STATUS "passes: the tree as it is")

expect_breach("a path relative to the including file" store/Planted.cpp [[#include "../app/ui/FrmMain.h"]])
expect_breach("angle brackets" intake/Planted.cpp [[#include <app/engine/ClientEngine.h>]])
expect_breach("an indented include" base/Planted.cpp [[  #include "store/Database.h"]])
expect_breach("a space after the #" dialogs/Planted.cpp [[# include "upload/LiveSocket.h"]])
expect_breach("a new sub-folder of a layer" upload/net/Socket.h [[#include "app/ui/FrmMain.h"]] upload/net)
expect_breach("a layer including a program" store/Planted.h [[#include "tools/localserver/LiveServer.h"]])
expect_breach("a header found through an include folder" store/Planted.cpp [[#include "ContactTexts.h"]])
expect_breach("another letter case" store/Planted.cpp [[#include "App/UI/FrmMain.h"]])
expect_breach("backslashes" store/Planted.cpp [[#include "..\app\ui\FrmMain.h"]])
expect_breach("tabs and a comment before the directive" store/Planted.cpp
              "/* first */\t#\tinclude /* the window */ \"app/engine/ClientEngine.h\"")
expect_breach("a spliced line" store/Planted.cpp "#include \\\n  \"app/engine/ClientEngine.h\"")
expect_breach("the %: spelling of #" store/Planted.cpp [[%:include "app/ui/FrmMain.h"]])
expect_breach("an include through a macro" store/Planted.cpp "#define PLANTED \"app/ui/FrmMain.h\"\n#include PLANTED")
expect_breach("an include after a comment that ends on its line" store/Planted.cpp
              "/* a comment\n   of two lines */ #include \"app/ui/FrmMain.h\"")
expect_breach("the lower platform layer including the higher" platform/win32/Planted.cpp [[#include "platform/Platform.h"]])
expect_breach("a widget header in the core" store/Planted.cpp [[#include <QWidget>]])
expect_breach("a QtWidgets/ header in the core" upload/Planted.cpp [[#include <QtWidgets/QLabel>]])
expect_breach("a new top-level folder" net/Socket.cpp [[int planted = 0;]] net/)

# Files the check must accept: commented-out includes, the generated header of
# base, a new folder under tests/ (a program, which may include any layer).
file(WRITE "${tree}/store/Planted.cpp"
     "// #include \"app/ui/FrmMain.h\"\n/* #include \"app/ui/FrmMain.h\"\n#include \"app/ui/FrmMain.h\" */\n"
     "const char *text = \"/*\";\n#include \"../base/BuildVersion.h\"\n")
file(WRITE "${tree}/tests/planted/tst_planted.cpp" "#include \"app/ui/FrmMain.h\"\n#include <QWidget>\n")
run_check()
if(NOT code EQUAL 0)
  list(APPEND failures "refused a file it must accept:\n${output}")
else()
  message(STATUS "passes: commented-out includes, base/BuildVersion.h, a new folder under tests/")
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "The layering check let breaches through:\n${text}")
endif()
