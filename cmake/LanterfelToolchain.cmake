# How the build links fast and stays small (docs/architecture.md, "The build").

# The linker: mold where installed, else lld, else the compiler's default.
# Eighty-odd programs (tests, fuzz entries, benchmarks) link the static
# engine, each with its debug data; mold links in parallel and much faster
# than ld.bfd.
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
# Off by default until it is measured over the whole suite;
# -DLNTF_SPLIT_DWARF=ON turns it on.
include(CheckCXXCompilerFlag)
option(LNTF_SPLIT_DWARF "Debug data of the optimised build in .dwo files, compressed in the sanitizer builds" OFF)
if(NOT LNTF_SPLIT_DWARF)
elseif(LNTF_SANITIZE)
  check_cxx_compiler_flag(-gz LNTF_HAVE_COMPRESSED_DEBUG)
  if(LNTF_HAVE_COMPRESSED_DEBUG)
    add_compile_options(-gz)
    add_link_options(-gz)
  endif()
elseif(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT LNTF_FUZZ AND LNTF_SPLIT_DWARF)
  check_cxx_compiler_flag(-gsplit-dwarf LNTF_HAVE_SPLIT_DWARF)
  if(LNTF_HAVE_SPLIT_DWARF)
    add_compile_options(-gsplit-dwarf)
  endif()
endif()
