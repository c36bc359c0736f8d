# Warnings for our own code, and the sanitizer build applied project-wide.
function(lntf_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

if(LNTF_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(LNTF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # -O1 with frame pointers: the suite runs several times faster than at -O0
  # and the sanitizers' stacks stay whole (no tail calls folded away).
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-O1 -fno-optimize-sibling-calls)
  endif()
endif()

# libFuzzer needs the engine itself instrumented, not only the fuzz entries,
# or it sees no coverage of the readers it is meant to explore. An undefined
# behaviour stops the run like a crash, so that it leaves a reproducer.
if(LNTF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LNTF_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  # -O1 with line tables only, after the build type's own flags: instrumented
  # three ways at -O2 with full debug data, the engine took well over an hour
  # to compile on a loaded machine; the reports still name file and line.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    add_compile_options(-O1 -gline-tables-only)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()
