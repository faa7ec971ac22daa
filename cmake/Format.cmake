# `format` rewrites every C++ source of the project with clang-format and the
# repository's .clang-format; `check-format` fails when a file differs.
find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
if(CLANG_FORMAT)
  set(format_globs)
  foreach(folder base platform store intake upload dialogs app tests tools bench)
    list(APPEND format_globs ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB_RECURSE format_sources CONFIGURE_DEPENDS ${format_globs})
  add_custom_target(format COMMAND ${CLANG_FORMAT} -i ${format_sources}
                    COMMENT "Formatting the sources" VERBATIM)
  add_custom_target(check-format COMMAND ${CLANG_FORMAT} --dry-run --Werror ${format_sources}
                    COMMENT "Checking the sources' format" VERBATIM)
endif()
