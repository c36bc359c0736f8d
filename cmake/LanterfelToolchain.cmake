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

# Debug data. It is most of what a build folder holds: compressed (zlib)
# in the objects and in what is linked, about a third of its size. The
# sanitizers' stack traces and the debugger read it as it is.
# -DLNTF_SPLIT_DWARF=ON puts the optimised build's debug data in .dwo files
# beside the objects instead (a debugger then needs the build folder).
include(CheckCXXCompilerFlag)
# Line tables only (-g1: functions and file:line, no local variables or
# their locations) unless asked for more: variable tracking and the
# full type data were a quarter of each engine source's compile time, and
# every stack a sanitizer, a failing test or the crash report prints still
# names file and line. -DLNTF_FULL_DEBUG=ON gives the build type's own
# debug data, for a debugger that shows variables. The fuzz build sets its
# own level.
option(LNTF_FULL_DEBUG "The build type's full debug data (local variables) instead of line tables" OFF)
if(NOT LNTF_FULL_DEBUG AND NOT LNTF_FUZZ AND NOT MSVC
   AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  add_compile_options(-g1)
endif()
option(LNTF_COMPRESS_DEBUG "Compressed debug data in objects and programs" ON)
option(LNTF_SPLIT_DWARF "Debug data of the optimised build in .dwo files beside the objects" OFF)
if(LNTF_SPLIT_DWARF AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT LNTF_FUZZ AND NOT LNTF_SANITIZE)
  check_cxx_compiler_flag(-gsplit-dwarf LNTF_HAVE_SPLIT_DWARF)
  if(LNTF_HAVE_SPLIT_DWARF)
    add_compile_options(-gsplit-dwarf)
  endif()
elseif(LNTF_COMPRESS_DEBUG)
  check_cxx_compiler_flag(-gz LNTF_HAVE_COMPRESSED_DEBUG)
  if(LNTF_HAVE_COMPRESSED_DEBUG)
    add_compile_options(-gz)
    add_link_options(-gz)
  endif()
endif()

# Archives hold references to their objects, not copies: the engine's
# objects are archived twice (with and without the data-dependent sources)
# and would otherwise be stored three times in a build folder.
option(LNTF_THIN_ARCHIVES "Thin static archives" ON)
if(LNTF_THIN_ARCHIVES AND NOT WIN32 AND CMAKE_AR MATCHES "(^|/)(gcc-)?ar(-[0-9.]+)?$")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
