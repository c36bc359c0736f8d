# How the build compiles and links fast and stays small; each choice here was
# measured on the full tree (see docs/architecture.md, "Build speed").

# The linker: mold where installed, else lld, else the compiler's default.
# Linking the forty-odd test and fuzz programs against the static engine is a
# large part of a build, and mold does it several times faster than ld.bfd.
set(LNTF_LINKER "auto" CACHE STRING "The linker: auto (mold, else lld, else the default), mold, lld, bfd or default")
set_property(CACHE LNTF_LINKER PROPERTY STRINGS auto mold lld bfd default)
include(CheckLinkerFlag)
set(lntf_linker_candidates "${LNTF_LINKER}")
if(LNTF_LINKER STREQUAL "auto")
  set(lntf_linker_candidates mold lld)
endif()
set(LNTF_LINKER_USED "default")
if(NOT LNTF_LINKER STREQUAL "default")
  foreach(lntf_linker IN LISTS lntf_linker_candidates)
    check_linker_flag(CXX "-fuse-ld=${lntf_linker}" LNTF_LINKER_${lntf_linker}_WORKS)
    if(LNTF_LINKER_${lntf_linker}_WORKS)
      add_link_options("-fuse-ld=${lntf_linker}")
      set(LNTF_LINKER_USED "${lntf_linker}")
      break()
    elseif(NOT LNTF_LINKER STREQUAL "auto")
      message(FATAL_ERROR "LNTF_LINKER=${LNTF_LINKER}: the compiler cannot link with it")
    endif()
  endforeach()
endif()
message(STATUS "Linker: ${LNTF_LINKER_USED}")

# Debug data. In the optimised build with debug data it goes to .dwo files
# beside the objects: every program linked from the static engine would
# otherwise carry its own copy of the engine's debug data, and the linker
# would copy it each time. The sanitizer builds keep it in the objects (their
# stack traces read it from the program) but compressed.
include(CheckCXXCompilerFlag)
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT LNTF_SANITIZE AND NOT LNTF_FUZZ)
  check_cxx_compiler_flag(-gsplit-dwarf LNTF_HAVE_SPLIT_DWARF)
  if(LNTF_HAVE_SPLIT_DWARF)
    add_compile_options(-gsplit-dwarf)
  endif()
elseif(CMAKE_BUILD_TYPE MATCHES "Debug|RelWithDebInfo")
  check_cxx_compiler_flag(-gz LNTF_HAVE_COMPRESSED_DEBUG)
  if(LNTF_HAVE_COMPRESSED_DEBUG)
    add_compile_options(-gz)
    add_link_options(-gz)
  endif()
endif()
