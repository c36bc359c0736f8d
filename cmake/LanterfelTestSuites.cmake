# Read by CTest (one include file per test program): adds one test per
# GoogleTest suite of the program, run as one process with --gtest_filter.
#
# A process per test case cost more than the cases themselves in the
# sanitizer build, whose programs spend about a second starting up (the
# loader relocating the instrumented engine's data, the sanitizers
# registering and scanning it); a suite's cases share that start.
#
# Set by the include file: LNTF_SUITE_EXE, LNTF_SUITE_PROGRAM,
# LNTF_SUITE_WORKDIR, LNTF_SUITE_THREADED (suite name patterns, ';'-separated,
# given the label "threads"), LNTF_SUITE_LIST (where the listing is kept
# between runs of CTest), LNTF_SUITE_COSTS (the file of the tests' seconds:
# "name plain sanitized" a line) and LNTF_SUITE_COST_FIELD (1 or 2, the
# column of this build).

if(NOT EXISTS "${LNTF_SUITE_EXE}")
  add_test("${LNTF_SUITE_PROGRAM}:NOT_BUILT" "${LNTF_SUITE_EXE}")
  return()
endif()

# The program lists its tests only when it changed since the last listing.
if(NOT EXISTS "${LNTF_SUITE_LIST}" OR "${LNTF_SUITE_EXE}" IS_NEWER_THAN "${LNTF_SUITE_LIST}")
  execute_process(COMMAND "${LNTF_SUITE_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${LNTF_SUITE_WORKDIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listed
    TIMEOUT 120)
  if(NOT listed EQUAL 0)
    # A program that cannot list its tests fails as one test, with its words.
    add_test("${LNTF_SUITE_PROGRAM}:NOT_LISTED" "${LNTF_SUITE_EXE}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${LNTF_SUITE_LIST}" "${listing}")
endif()
file(STRINGS "${LNTF_SUITE_LIST}" lines)

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(count_${suite} 0)
    list(APPEND suites "${suite}")
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    # Disabled cases do not run; a suite of nothing but those adds no test.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()

# The seconds of this program's tests, as the cost CTest orders them by.
if(EXISTS "${LNTF_SUITE_COSTS}")
  file(STRINGS "${LNTF_SUITE_COSTS}" cost_lines REGEX "^${LNTF_SUITE_PROGRAM}:")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^[^:]+:([^ ]+) ([0-9.]+) ([0-9.]+)$")
      math(EXPR column "${LNTF_SUITE_COST_FIELD} + 1")
      set(cost_${CMAKE_MATCH_1} "${CMAKE_MATCH_${column}}")
    endif()
  endforeach()
endif()

set(cases 0)
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  math(EXPR cases "${cases} + ${count_${suite}}")
  set(name "${LNTF_SUITE_PROGRAM}:${suite}")
  add_test("${name}" "${LNTF_SUITE_EXE}" "--gtest_filter=${suite}.*")
  # Each case keeps the five minutes it had as a test of its own.
  math(EXPR timeout "${count_${suite}} * 300")
  if(timeout GREATER 3600)
    set(timeout 3600)
  endif()
  set(labels "")
  foreach(pattern IN LISTS LNTF_SUITE_THREADED)
    string(REPLACE "*" ".*" regex "^${pattern}$")
    if(suite MATCHES "${regex}")
      set(labels threads)
    endif()
  endforeach()
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${LNTF_SUITE_WORKDIR}"
    ENVIRONMENT "SDL_VIDEO_DRIVER=dummy"
    ENVIRONMENT_MODIFICATION "SDL_AUDIO_DRIVER=set:dummy"
    TIMEOUT ${timeout}
    LABELS "${labels}")
  if(DEFINED cost_${suite})
    set_tests_properties("${name}" PROPERTIES COST "${cost_${suite}}")
  endif()
endforeach()
# The number of cases the tests run, for the summary of scripts/test.
file(WRITE "${LNTF_SUITE_LIST}.cases" "${cases}\n")
