# One engine module = one static library from src/, its public headers in include/,
# and one GoogleTest executable from tests/ whose every test carries the module's
# folder name as its CTest label (so `ctest -L media` runs one module).
#
#   velkor_module(<folder> DEPS <targets...>)
#
# Sources are globbed so that adding a file needs no edit here.

# Test programs compile for build time, not speed: under the sanitizers their own code is built
# without optimisation (the code under test keeps the build's level), and the big headers every
# test includes are precompiled once per program.
function(velkor_test_build_options target)
  if(VELKOR_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>
                            <string> <vector> <map> <memory> <optional> <functional>)
endfunction()

function(velkor_module folder)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "-" "_" snake ${folder})
  set(lib velkor_${snake})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(NOT srcs)
    return()  # a module folder with no code yet
  endif()
  add_library(${lib} STATIC ${srcs})
  target_include_directories(${lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${lib} PUBLIC ${M_DEPS})
  add_library(velkor::${snake} ALIAS ${lib})

  if(VELKOR_TESTS)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tsrcs)
      set(texe ${lib}_tests)
      add_executable(${texe} ${tsrcs})
      target_include_directories(${texe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${texe} PRIVATE ${lib} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      velkor_test_build_options(${texe})
      target_compile_definitions(${texe} PRIVATE
        VELKOR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        VELKOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      # Suites named Live* drive audio servers and threads in real time: they
      # run alone (RUN_SERIAL), so the rest of a parallel run cannot starve them.
      set(test_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
      gtest_discover_tests(${texe}
        DISCOVERY_MODE PRE_TEST
        TEST_FILTER "-Live*"
        PROPERTIES LABELS ${folder} ENVIRONMENT ${test_env}
        DISCOVERY_TIMEOUT 60)
      gtest_discover_tests(${texe}
        DISCOVERY_MODE PRE_TEST
        TEST_FILTER "Live*"
        PROPERTIES LABELS ${folder} ENVIRONMENT ${test_env} RUN_SERIAL TRUE
        DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()
