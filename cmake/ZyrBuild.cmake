# Build settings shared by every target of our own.

# ccache, when present. CCACHE_BASEDIR makes the cache keys relative to the
# source root, so a fresh clone in another folder reuses the cached objects.
find_program(ZYR_CCACHE ccache)
if(ZYR_CCACHE)
  set(_zyr_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${ZYR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_zyr_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_zyr_launcher})
endif()

# The fastest linker Debian has that the compiler takes: mold, else lld.
# Linking the game's test binaries is most of a warm build's time.
include(CheckLinkerFlag)
foreach(_zyr_ld mold lld)
  check_linker_flag(CXX -fuse-ld=${_zyr_ld} ZYR_HAVE_LD_${_zyr_ld})
  if(ZYR_HAVE_LD_${_zyr_ld})
    add_link_options(-fuse-ld=${_zyr_ld})
    break()
  endif()
endforeach()

if(ZYR_SANITIZE)
  set(_zyr_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${_zyr_san})
  add_link_options(${_zyr_san})
endif()

# ThreadSanitizer, for scripts/tsan.sh, in a build folder of its own (it
# cannot be combined with the address sanitizer).
option(ZYR_TSAN "Build with ThreadSanitizer" OFF)
if(ZYR_TSAN)
  if(ZYR_SANITIZE)
    message(FATAL_ERROR "ZYR_TSAN and ZYR_SANITIZE cannot be on together")
  endif()
  set(_zyr_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_zyr_tsan})
  add_link_options(${_zyr_tsan})
endif()

# Warnings are errors on our own code, with g++ and with clang; generated
# and third-party code is compiled without this function and so stays exempt.
function(zyr_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One GoogleTest binary for a folder group. Folders add their *_test.cpp files
# to it with target_sources; the binary runs on our own test main.
#
#   zyr_add_test_binary(<target> [SHARDS <n>] [COST <seconds>])
#
# A binary is registered with CTest twice:
# - as SHARDS processes (default 1), labelled "whole": GoogleTest's own
#   sharding splits the binary's tests between them. A process start of a
#   sanitizer build of the game costs more than most of its tests, so this is
#   how scripts/test.sh runs everything (`ctest -L whole`);
# - one entry per test, labelled "single", named as GoogleTest names it, so
#   that `ctest -R Suite.Name` runs one test in a process of its own.
# COST is about the seconds a shard takes: ctest starts the costliest tests
# first, and a build folder it has never run in has no timings of its own, so
# a long shard would otherwise start last on a small machine and run alone.
# The test executables are linked without PIE: a position-independent
# sanitizer build applies millions of relocations to its data at every start.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
function(zyr_add_test_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SHARDS;COST" "")
  if(NOT ZYR_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  add_executable(${target})
  # Once every folder has added its sources: see zyr_batch_test_sources. (A
  # deferred call reads its arguments when it runs, hence the EVAL.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL zyr_batch_test_sources [[${target}]])")
  zyr_target_defaults(${target})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(${target} PRIVATE zyr_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS single)
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_index RANGE ${_last})
    math(EXPR _number "${_index} + 1")
    set(_name ${target}/${_number}of${ARG_SHARDS})
    # --gtest_brief: only the failures' output, so that a failing shard's log
    # is read as easily as a failing test's.
    add_test(NAME ${_name} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${_name} PROPERTIES
      LABELS whole
      TIMEOUT 1800
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_index}")
    if(ARG_COST)
      set_tests_properties(${_name} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# Adds test sources to a test binary when tests are built.
function(zyr_test_sources target)
  if(ZYR_BUILD_TESTS)
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Test sources compiled in batches. A test source of the game includes most
# of its headers (about 270,000 lines once preprocessed), and parsing them and
# compiling what they instantiate is most of its compile time. A batch is one
# translation unit that includes several test sources, so it pays that once:
# four of the game's test sources compile in 9 s together and 30 s apart.
#
# The batches are generated in the build folder and include each source by its
# path under the checkout, so a batch reads the same in any clone and the
# compiler cache serves it there too. The batches take the *_test.cpp sources
# of a test binary; one with compile settings of its own (definitions,
# options) is compiled alone.
#
# Everything at a test source's file scope, its anonymous namespace too, is
# shared with the other sources of its batch: such names must not clash
# between the sources of one test binary. ZYR_TEST_BATCH=1 compiles every test
# source alone.
set(ZYR_TEST_BATCH 8 CACHE STRING "Test sources compiled together as one translation unit (1: each alone)")

function(zyr_batch_test_sources target)
  if(ZYR_TEST_BATCH LESS_EQUAL 1)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_target_dir ${target} SOURCE_DIR)
  set(_paths)
  foreach(_source IN LISTS _sources)
    # Only the tests' own sources: a program source that a test binary
    # compiles too is also another target's, and stays its own unit there.
    if(NOT _source MATCHES "_test\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_target_dir} NORMALIZE OUTPUT_VARIABLE _absolute)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${_absolute} NORMALIZE _in_checkout)
    set(_own_settings FALSE)
    foreach(_property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES GENERATED)
      get_source_file_property(_value ${_absolute} TARGET_DIRECTORY ${target} ${_property})
      if(_value)
        set(_own_settings TRUE)
      endif()
    endforeach()
    if(_in_checkout AND NOT _own_settings)
      cmake_path(RELATIVE_PATH _absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _relative)
      list(APPEND _paths ${_relative})
      set_source_files_properties(${_absolute} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
  endforeach()
  list(SORT _paths)
  list(LENGTH _paths _count)
  if(_count EQUAL 0)
    return()
  endif()

  set(_folder ${CMAKE_BINARY_DIR}/test_batches/${target})
  set(_batches)
  set(_content "")
  set(_in_batch 0)
  set(_number 1)
  foreach(_path IN LISTS _paths)
    string(APPEND _content "#include \"${_path}\"\n")
    math(EXPR _in_batch "${_in_batch} + 1")
    if(_in_batch EQUAL ZYR_TEST_BATCH)
      _zyr_write_batch(${_folder}/batch${_number}.cpp "${_content}")
      list(APPEND _batches ${_folder}/batch${_number}.cpp)
      set(_content "")
      set(_in_batch 0)
      math(EXPR _number "${_number} + 1")
    endif()
  endforeach()
  if(_in_batch GREATER 0)
    _zyr_write_batch(${_folder}/batch${_number}.cpp "${_content}")
    list(APPEND _batches ${_folder}/batch${_number}.cpp)
  endif()
  target_sources(${target} PRIVATE ${_batches})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Rewrites a batch only when its list changed, so that a new configure does
# not recompile every batch.
function(_zyr_write_batch file content)
  set(_text "// Generated by CMake (zyr_batch_test_sources): test sources compiled as one unit.\n${content}")
  if(EXISTS ${file})
    file(READ ${file} _old)
    if(_old STREQUAL _text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${_text}")
endfunction()
