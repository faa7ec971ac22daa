# Warnings (errors in Debug builds) and the optional sanitizer builds.
function(corvela_apply_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<$<CONFIG:Debug>:-Werror>)
  # Qt's QSKIP is variadic; clang's pedantic mode objects to calling it with a message only.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-gnu-zero-variadic-macro-arguments)
  endif()
endfunction()

if(CORVELA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVELA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(CORVELA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
