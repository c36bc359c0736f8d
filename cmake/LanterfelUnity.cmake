# Unity builds: a target's C++ sources compile in batches, each batch one
# source that includes several of them, so the headers they share (the
# engine's, the standard library's, GoogleTest's) are parsed and their
# templates instantiated once per batch instead of once per file.
#
# CMake's own unity sources include every file by its absolute path, so they
# differ between two clones and the compiler cache would miss all of them.
# These are written into the build folder and name each file by its path
# below the source tree, found through the -I of the source tree every
# engine, test and benchmark target has: the same text in every clone, and
# __FILE__ the same relative name as without batches.
#
# A file stays out of the batches when it has compile definitions or options
# of its own, when SKIP_UNITY_BUILD_INCLUSION is set on it, or when it is
# named in cmake/unity-skip.txt: that list is the way out for a file whose
# file-local names (anonymous namespace, static, macros, using namespace)
# clash with another file of its batch. A clash shows as an error in a batch
# under <build>/.../lntf_unity/<target>/, at a line of one of its files.
option(LNTF_UNITY "Compile sources in batches (unity builds)" ON)
set(LNTF_UNITY_BATCH_SIZE 16 CACHE STRING "The most sources in one batch of a unity build")
set(lntf_unity_skip_list "${CMAKE_CURRENT_LIST_DIR}/unity-skip.txt")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lntf_unity_skip_list}")
file(STRINGS "${lntf_unity_skip_list}" LNTF_UNITY_SKIP REGEX "^[^#]")
list(TRANSFORM LNTF_UNITY_SKIP STRIP)

# lntf_unity(target [BATCH_SIZE n]): batches the target's sources below the
# source tree, folder by folder, in name order, so that a new file moves only
# the batches of its own folder.
function(lntf_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH_SIZE" "")
  if(NOT LNTF_UNITY)
    return()
  endif()
  set(batch_size "${LNTF_UNITY_BATCH_SIZE}")
  if(arg_BATCH_SIZE)
    set(batch_size "${arg_BATCH_SIZE}")
  endif()
  if(batch_size LESS 2)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${target_dir}")
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
    if(relative MATCHES "^\\.\\./")
      continue()  # generated: it holds this build's own paths
    endif()
    set(own_settings FALSE)
    if(relative IN_LIST LNTF_UNITY_SKIP)
      set(own_settings TRUE)
    endif()
    foreach(property IN ITEMS SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS
        COMPILE_FLAGS INCLUDE_DIRECTORIES HEADER_FILE_ONLY)
      get_source_file_property(value "${path}" ${property})
      if(value)
        set(own_settings TRUE)
      endif()
    endforeach()
    if(own_settings)
      continue()
    endif()
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders "${key}")
      set(files_${key} "")
    endif()
    list(APPEND files_${key} "${relative}")
  endforeach()

  set(unity_dir "${CMAKE_CURRENT_BINARY_DIR}/lntf_unity/${target}")
  set(written "")
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    if(count LESS 2)
      continue()
    endif()
    # Batches of even size: ten files in batches of eight make two of five.
    math(EXPR batches "(${count} + ${batch_size} - 1) / ${batch_size}")
    math(EXPR per_batch "(${count} + ${batches} - 1) / ${batches}")
    set(index 0)
    set(batch 0)
    set(content "")
    foreach(relative IN LISTS files_${key})
      string(APPEND content "#include \"${relative}\"\n")
      set_source_files_properties("${CMAKE_SOURCE_DIR}/${relative}" PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR index "${index} + 1")
      math(EXPR in_batch "${index} % ${per_batch}")
      if(in_batch EQUAL 0 OR index EQUAL count)
        set(unity_source "${unity_dir}/${key}_${batch}.cpp")
        file(CONFIGURE OUTPUT "${unity_source}" CONTENT
          "// Written by CMake: one batch of ${target}'s unity build.\n${content}" @ONLY)
        list(APPEND written "${unity_source}")
        math(EXPR batch "${batch} + 1")
        set(content "")
      endif()
    endforeach()
  endforeach()
  target_sources(${target} PRIVATE ${written})
  # A test fixture in an anonymous namespace is file-local in a batch as it
  # was on its own; GCC warns about it only outside the main file.
  set_source_files_properties(${written} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  # Batches of an earlier configuration would confuse whoever reads the folder.
  file(GLOB stale "${unity_dir}/*.cpp")
  if(written)
    list(REMOVE_ITEM stale ${written})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
endfunction()
