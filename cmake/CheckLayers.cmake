cmake_minimum_required(VERSION 3.21)

# Checks the layering of the sources (run with cmake -P):
# - every folder of the tree that holds C++ sources is placed: in a layer, or
#   among the programs on top; a folder placed nowhere is a failure;
# - a file includes our files only from its own folder or from a lower layer,
#   so no two folders include each other, and no layer includes a program;
# - no file of the widget-free core includes a widget header.
# Includes are read as the preprocessor reads them: any spacing, `# include`,
# comments before the directive, quotes or angle brackets, paths relative to
# the including file, to the root or to an include folder (matched by their
# trailing path), and the generated base/BuildVersion.h. An include line the
# check cannot read is a failure too.
# SOURCE_DIR: the project root; WIDGET_HEADERS_DIR: Qt's QtWidgets include folder.

# The layers, lowest first; folders of one layer may not include each other.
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
# The folders whose files may use widgets: the ui folders and main.cpp.
set(gui_folders "app/ui" "dialogs/ui" "app")
# The programs on top: these folders and every folder below them may include
# any layer and each other; no layer may include them.
set(program_roots "tools" "tests" "bench")
# Files the build generates (in the build folder), counted in their folder.
set(generated_files "base/BuildVersion.h")

if(NOT IS_DIRECTORY "${SOURCE_DIR}" OR NOT IS_DIRECTORY "${WIDGET_HEADERS_DIR}")
  message(FATAL_ERROR "Give SOURCE_DIR (the project root) and WIDGET_HEADERS_DIR (Qt's QtWidgets include folder)")
endif()

set(source_pattern "\\.(h|hh|hpp|hxx|inl|inc|ipp|tpp|c|cc|cpp|cxx)$")

set(level 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

# Every source file of the tree but the build trees (build*/ and any folder with
# a CMakeCache.txt) and .git.
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(project_files "")
foreach(entry IN LISTS top_entries)
  if(entry MATCHES "^build" OR entry STREQUAL ".git" OR EXISTS "${SOURCE_DIR}/${entry}/CMakeCache.txt")
    continue()
  endif()
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}")
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${entry}/*")
  else()
    set(found "${entry}")
  endif()
  list(FILTER found INCLUDE REGEX "${source_pattern}")
  list(APPEND project_files ${found})
endforeach()

# Where each folder stands: "layer" (with its level), "program" or unplaced.
set(failures "")
set(source_folders "")
foreach(file IN LISTS project_files generated_files)
  get_filename_component(folder "${file}" DIRECTORY)
  get_filename_component(name "${file}" NAME)
  string(TOLOWER "${name}" name)
  list(APPEND files_named_${name} "${file}")
  set(is_project_file_${file} TRUE)
  list(APPEND source_folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES source_folders)
foreach(folder IN LISTS source_folders)
  if(DEFINED level_of_${folder})
    set(role_of_${folder} layer)
    continue()
  endif()
  foreach(root IN LISTS program_roots)
    if(folder STREQUAL root OR folder MATCHES "^${root}/")
      set(role_of_${folder} program)
    endif()
  endforeach()
  if(NOT DEFINED role_of_${folder})
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    list(APPEND failures "${folder}/: a source folder the layering does not place (add it to cmake/CheckLayers.cmake)")
  endif()
endforeach()

# Widget headers: QtWidgets/..., or a bare name only the QtWidgets folder has.
file(GLOB widget_headers RELATIVE "${WIDGET_HEADERS_DIR}" "${WIDGET_HEADERS_DIR}/*")
file(GLOB shared_headers RELATIVE "${WIDGET_HEADERS_DIR}/../QtGui" "${WIDGET_HEADERS_DIR}/../QtGui/*")
file(GLOB core_headers RELATIVE "${WIDGET_HEADERS_DIR}/../QtCore" "${WIDGET_HEADERS_DIR}/../QtCore/*")
list(APPEND shared_headers ${core_headers})
if(shared_headers)
  list(REMOVE_ITEM widget_headers ${shared_headers})
endif()

# The folders of our files that an include names, into the variable `out`;
# empty for a file not of ours (Qt, the system, moc output).
function(resolve_include includer_folder path out)
  set(candidates "")
  if(includer_folder STREQUAL "")
    set(relative "${path}")
  else()
    set(relative "${includer_folder}/${path}")
  endif()
  cmake_path(SET relative NORMALIZE "${relative}")
  cmake_path(SET rooted NORMALIZE "${path}")
  if(DEFINED is_project_file_${relative})
    list(APPEND candidates "${relative}")
  elseif(DEFINED is_project_file_${rooted})
    list(APPEND candidates "${rooted}")
  else()
    # Through an include folder: every file of ours whose path ends with it,
    # in any letter case (a Windows file system ignores it).
    string(REGEX REPLACE "^(\\.\\./)+" "" trailing "${rooted}")
    string(TOLOWER "${trailing}" wanted)
    get_filename_component(name "${wanted}" NAME)
    foreach(file IN LISTS files_named_${name})
      string(TOLOWER "${file}" found)
      string(LENGTH "${found}" found_length)
      string(LENGTH "${wanted}" wanted_length)
      if(found STREQUAL wanted)
        list(APPEND candidates "${file}")
      elseif(found_length GREATER wanted_length)
        math(EXPR start "${found_length} - ${wanted_length} - 1")
        string(SUBSTRING "${found}" ${start} -1 tail)
        if(tail STREQUAL "/${wanted}")
          list(APPEND candidates "${file}")
        endif()
      endif()
    endforeach()
    # A header of our folders that does not exist (yet) still names its folder.
    get_filename_component(folder "${trailing}" DIRECTORY)
    if(NOT candidates AND folder AND folder IN_LIST source_folders)
      list(APPEND candidates "${trailing}")
    endif()
  endif()
  set(folders "")
  foreach(file IN LISTS candidates)
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Whether a file of `from` may include a file of `to`; the reason into `out`,
# empty when it may.
function(judge_include from to out)
  set(reason "")
  if(from STREQUAL to OR role_of_${from} STREQUAL "program" OR NOT DEFINED role_of_${from})
    # Programs include anything; an unplaced folder is reported on its own.
  elseif(NOT DEFINED role_of_${to})
    set(reason "${from} may not include ${to}, a folder the layering does not place")
  elseif(role_of_${to} STREQUAL "program")
    set(reason "${from} may not include ${to}: a layer never includes the programs on top")
  elseif(NOT level_of_${to} LESS level_of_${from})
    set(reason "${from} may not include ${to}, which is not a lower layer")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# A comment on one line, and the blanks and comments that may stand before and
# inside a directive (any character that is not printable ASCII counts as a
# blank, which also passes a byte order mark).
set(comment "/\\*([^*]|\\*+[^*/])*\\*+/")
set(blanks "([^!-~]|${comment})*")

# Whether `text` (a line from the start of code) ends inside an open /* comment.
function(opens_comment text out)
  set(open FALSE)
  set(rest "${text}")
  while(NOT rest STREQUAL "")
    string(REGEX MATCH "^([^\"'/]|/[^\"'/*])+" code "${rest}")
    string(LENGTH "${code}" skip)
    string(SUBSTRING "${rest}" ${skip} -1 rest)
    if(rest MATCHES "^/\\*")
      string(FIND "${rest}" "*/" end)
      if(end LESS 2)
        set(open TRUE)
        break()
      endif()
      math(EXPR end "${end} + 2")
      string(SUBSTRING "${rest}" ${end} -1 rest)
    elseif(rest MATCHES "^(\"([^\"\\\\]|\\\\.)*\"|'([^'\\\\]|\\\\.)*')")
      string(LENGTH "${CMAKE_MATCH_1}" skip)
      string(SUBSTRING "${rest}" ${skip} -1 rest)
    else()
      # A // comment, an unterminated literal or a last "/": the line ends here.
      break()
    endif()
  endwhile()
  set(${out} ${open} PARENT_SCOPE)
endfunction()

foreach(file IN LISTS project_files)
  get_filename_component(folder "${file}" DIRECTORY)
  set(core TRUE)
  if(folder IN_LIST gui_folders OR role_of_${folder} STREQUAL "program")
    set(core FALSE)
  endif()

  # The lines as the preprocessor sees them: spliced at a backslash before the
  # line end. ";" and brackets would disturb CMake's lists; no include path
  # holds them.
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "\\\\[ \t]*\n" "" text "${text}")
  string(REGEX REPLACE "[][;]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  # Only the lines that may hold an include or open or close a comment matter.
  list(FILTER lines INCLUDE REGEX "include|import|/\\*|\\*/")

  set(in_comment FALSE)
  foreach(line IN LISTS lines)
    if(in_comment)
      string(FIND "${line}" "*/" end)
      if(end EQUAL -1)
        continue()
      endif()
      math(EXPR end "${end} + 2")
      string(SUBSTRING "${line}" ${end} -1 line)
      set(in_comment FALSE)
    endif()
    if(line MATCHES "^${blanks}(#|%:)${blanks}(include_next|include|import)([^_A-Za-z0-9].*|)$")
      set(directive "${CMAKE_MATCH_0}")
      set(operand "${CMAKE_MATCH_7}")
      set(where "${file}")
      string(STRIP "${directive}" shown)
      if(operand MATCHES "^${blanks}(<([^>]+)>|\"([^\"]+)\")")
        if(CMAKE_MATCH_4)
          set(path "${CMAKE_MATCH_4}")
        else()
          set(path "${CMAKE_MATCH_5}")
        endif()
        string(REPLACE "\\" "/" path "${path}")
        resolve_include("${folder}" "${path}" targets)
        foreach(target IN LISTS targets)
          judge_include("${folder}" "${target}" reason)
          if(reason)
            list(APPEND failures "${where}: ${reason} (${shown})")
          endif()
        endforeach()
        if(core AND NOT targets)
          get_filename_component(name "${path}" NAME)
          if(path MATCHES "(^|/)QtWidgets(/|$)" OR (path STREQUAL name AND name IN_LIST widget_headers))
            list(APPEND failures "${where}: a core file includes a widget header (${shown})")
          endif()
        endif()
      else()
        list(APPEND failures "${where}: an include the layering check cannot read (${shown})")
      endif()
    endif()
    if(line MATCHES "/\\*")
      opens_comment("${line}" in_comment)
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Layering broken:\n${text}")
endif()
message(STATUS "Layering holds")
