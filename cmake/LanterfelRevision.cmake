# The source revision and the release of this build, for the version report.
# The revision is read from the checkout when CMake configures; a tree without
# git (or one git refuses to read) reports forty zeros instead of failing.
set(LNTF_RELEASE_TAG "v0.9.2" CACHE STRING "The source repository's tag of this release")
set(LNTF_SOURCE_URL "" CACHE STRING "Web address of the source repository")

set(lntf_revision "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
    RESULT_VARIABLE lntf_git_result OUTPUT_VARIABLE lntf_revision
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT lntf_git_result EQUAL 0)
    set(lntf_revision "")
  endif()
  # Configure again when HEAD moves, so the report names the revision built.
  execute_process(COMMAND "${GIT_EXECUTABLE}" symbolic-ref -q HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
    OUTPUT_VARIABLE lntf_head_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(lntf_git_name HEAD packed-refs ${lntf_head_ref})
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path "${lntf_git_name}"
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      RESULT_VARIABLE lntf_git_result OUTPUT_VARIABLE lntf_git_file
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(lntf_git_result EQUAL 0 AND lntf_git_file)
      get_filename_component(lntf_git_file "${lntf_git_file}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
      if(EXISTS "${lntf_git_file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lntf_git_file}")
      endif()
    endif()
  endforeach()
endif()
if(lntf_revision MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
  string(SUBSTRING "${lntf_revision}" 0 40 lntf_revision)
else()
  set(lntf_revision "0000000000000000000000000000000000000000")
endif()

function(lntf_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
lntf_c_string(lntf_tag_text "${LNTF_RELEASE_TAG}")
lntf_c_string(lntf_url_text "${LNTF_SOURCE_URL}")

file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/build_revision.h" CONTENT
"// Written by CMake: the source revision and release this build was made from.
#pragma once

namespace Build_revision {
inline constexpr const char* revision = \"${lntf_revision}\";
inline constexpr const char* release_tag = \"${lntf_tag_text}\";
inline constexpr const char* source_url = \"${lntf_url_text}\";
} // namespace Build_revision
")
