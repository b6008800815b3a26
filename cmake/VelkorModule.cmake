# One engine module = one library from src/ (static, or shared in the sanitized test build: see
# VELKOR_SHARED_ENGINE below), its public headers in include/, and one GoogleTest executable
# from tests/ whose every test carries the module's folder name as its CTest label (so
# `ctest -L media` runs one module).
#
#   velkor_module(<folder> DEPS <targets...>)
#
# Sources are globbed so that adding a file needs no edit here.

# Test programs compile for build time, not speed: under the sanitizers their own code is built
# without optimisation, still with both sanitizers; the code under test keeps the build's level.
# The big headers every test includes are precompiled once per program (in the sanitized clang
# build once for all of them: VELKOR_SHARED_PCH below).
# Under the sanitizers each one also links the leak checker's list of outside libraries' leaks.
set(VELKOR_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.cpp)
# Every test program keeps its settings and data in fresh folders of its own (test_home.cpp).
set(VELKOR_TEST_HOME_SOURCE ${CMAKE_CURRENT_LIST_DIR}/test_home.cpp)
# The sanitized test build links the engine's libraries as shared libraries: its couple of
# hundred test programs then each link their own code and the interface's libraries rather than a
# copy of the whole engine (100-190 MB a program). The sanitizers' runtime stays in the programs
# (clang links it there). Other builds (the release program of scripts/build-app.sh, the fuzz
# build) keep the archives: one program each, nothing to share.
if(VELKOR_SANITIZE AND VELKOR_TESTS AND NOT VELKOR_FUZZ)
  set(velkor_shared_engine_default ON)
else()
  set(velkor_shared_engine_default OFF)
endif()
option(VELKOR_SHARED_ENGINE "Link the engine's libraries as shared libraries" ${velkor_shared_engine_default})
if(VELKOR_SHARED_ENGINE)
  set(VELKOR_ENGINE_LIBRARY_TYPE SHARED)
else()
  set(VELKOR_ENGINE_LIBRARY_TYPE STATIC)
endif()

# One library of the engine, of the type above. Its sources compile as an archive's would (no
# export macro), so the objects are the same in either build.
function(velkor_engine_library name)
  add_library(${name} ${VELKOR_ENGINE_LIBRARY_TYPE} ${ARGN})
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  if(VELKOR_ENGINE_LIBRARY_TYPE STREQUAL "SHARED")
    # A shared library calls its own copies of the inline and template functions it shares with a
    # program (JSON, strings, containers). Otherwise the program's copies stand in for them at run
    # time, and a test program's are unoptimised: the project model's tests spent four fifths of
    # their time in their own unoptimised JSON parser and string code called from the library.
    # Data (a function's static, a type's identity) stays one object for all.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()

set(VELKOR_BENCH_PRECOMPILED <nlohmann/json.hpp> <string> <vector> <map> <memory> <optional>
    <functional> <filesystem> <chrono>)
# (test_precompiled.hpp: the JSON comparisons and conversions every test source makes, instantiated
# once in the header: about 4% of a test unit.)
set(VELKOR_TEST_PRECOMPILED <gtest/gtest.h> <nlohmann/json.hpp>
    <string> <vector> <map> <memory> <optional> <functional>
    ${CMAKE_CURRENT_LIST_DIR}/test_precompiled.hpp)

# In a clang build every test program shares one precompiled header (two: with and without Qt)
# instead of making its own, and every Qt library one more: a precompiled header costs 4-8 CPU
# seconds to make, and about a hundred targets made the same few. clang takes a shared header only
# where the language options match (optimisation, sanitizers, PIE, threads), so those builds
# compile everything with -pthread, and the headers are made by small targets of their own with the
# same options as their users (test programs are -O0 in every build, see velkor_test_build_options;
# benchmarks share theirs only where they are built and not run). GCC's builds and the fuzz build
# keep one header per target.
if(NOT VELKOR_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(velkor_shared_pch_default ON)
else()
  set(velkor_shared_pch_default OFF)
endif()
option(VELKOR_SHARED_PCH "Test programs and Qt libraries share precompiled headers" ${velkor_shared_pch_default})
set(VELKOR_PCH_EMPTY ${CMAKE_CURRENT_LIST_DIR}/pch_holder.cpp)

# Whether a target links Qt, directly or through the project's libraries it links.
function(velkor_links_qt target out)
  set(todo ${target})
  set(done)
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo t)
    if(t IN_LIST done)
      continue()
    endif()
    list(APPEND done ${t})
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(NOT libs)
        continue()
      endif()
      foreach(l ${libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        if(l MATCHES "^Qt6?::")
          set(found TRUE)
        elseif(TARGET ${l})
          get_target_property(imported ${l} IMPORTED)
          if(NOT imported)
            list(APPEND todo ${l})
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The shared headers' holders: one target per kind, made where the Qt packages are found, with
# the options of the targets that use its header (test programs: -O0 executables).
function(velkor_shared_pch_holder name kind)
  if(TARGET ${name})
    return()
  endif()
  if(kind STREQUAL "library")
    add_library(${name} STATIC ${VELKOR_PCH_EMPTY})
    target_precompile_headers(${name} PRIVATE ${VELKOR_QT_PRECOMPILED})
  elseif(kind STREQUAL "test")
    add_executable(${name} ${VELKOR_PCH_EMPTY})
    target_compile_options(${name} PRIVATE -O0)
    target_link_libraries(${name} PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
    target_precompile_headers(${name} PRIVATE ${VELKOR_TEST_PRECOMPILED} ${VELKOR_QT_PRECOMPILED})
  else()  # benchmarks, with velkor_benchmarks_build_only's options
    # Made only when a benchmark that takes it is built (the benchmarks are left out of `all`).
    add_executable(${name} EXCLUDE_FROM_ALL ${VELKOR_PCH_EMPTY})
    target_compile_options(${name} PRIVATE -O0 -g0 -fno-sanitize=all)
    target_link_libraries(${name} PRIVATE benchmark::benchmark nlohmann_json::nlohmann_json)
    target_precompile_headers(${name} PRIVATE <benchmark/benchmark.h> ${VELKOR_BENCH_PRECOMPILED}
                              ${VELKOR_QT_PRECOMPILED})
  endif()
  if(NOT kind STREQUAL "library")
    target_compile_definitions(${name} PRIVATE VELKOR_PCH_HOLDER_MAIN)
  endif()
  if(ARGN)
    target_link_libraries(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# Gives target the shared header <holder>_qt when it links Qt (and that holder exists), else the
# Qt-free <holder>, made here on first use: Qt's macros (emit, signals, slots) stay out of the rest.
function(velkor_reuse_shared_pch target holder kind)
  velkor_links_qt(${target} qt)
  if(qt AND TARGET ${holder}_qt)
    target_precompile_headers(${target} REUSE_FROM ${holder}_qt)
  else()
    velkor_shared_pch_holder(${holder} ${kind})
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()

# Gives every test program below dir that still waits for one the shared header of its kind.
function(velkor_shared_test_pch dir)
  if(NOT VELKOR_SHARED_PCH)
    return()
  endif()
  velkor_targets_below(${dir} targets)
  foreach(t ${targets})
    get_target_property(wants ${t} VELKOR_TEST_PCH)
    get_target_property(has ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT wants OR has)
      continue()
    endif()
    velkor_reuse_shared_pch(${t} velkor_pch_tests "test")
  endforeach()
endfunction()

function(velkor_test_build_options target)
  if(NOT TARGET velkor_test_home)
    # Compiled once for all of them (the leak list too, under the sanitizers).
    add_library(velkor_test_home OBJECT ${VELKOR_TEST_HOME_SOURCE})
    if(VELKOR_SANITIZE)
      target_sources(velkor_test_home PRIVATE ${VELKOR_LSAN_SUPPRESSIONS})
    endif()
  endif()
  target_link_libraries(${target} PRIVATE velkor_test_home)
  # A test program's own code is not the program under test, and runs once: unoptimised it
  # compiles in about half the time, in the release build as in the sanitized one.
  target_compile_options(${target} PRIVATE -O0)
  if(VELKOR_SHARED_PCH)
    set_property(TARGET ${target} PROPERTY VELKOR_TEST_PCH ON)  # given one by the pass below
  else()
    target_precompile_headers(${target} PRIVATE ${VELKOR_TEST_PRECOMPILED} ${VELKOR_QT_PRECOMPILED})
  endif()
endfunction()

# Every target defined in a folder and the folders below it (for the passes below, which run
# once all targets exist).
function(velkor_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    velkor_targets_below(${d} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The Qt headers most interface sources include (QObject, the QML engine, QQuickItem: about three
# seconds of every unit that includes them) are precompiled once per target. The header takes
# only the Qt modules a target links, so it suits every target; test programs get it through
# velkor_test_build_options, libraries through this, which app/CMakeLists.txt calls for every
# library below it.
set(VELKOR_QT_PRECOMPILED ${CMAKE_CURRENT_LIST_DIR}/qt_precompiled.hpp)
function(velkor_qt_precompiled_headers dir)
  velkor_targets_below(${dir} targets)
  if(VELKOR_SHARED_PCH)
    velkor_shared_pch_holder(velkor_pch_qt_libraries "library" Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
    if(VELKOR_TESTS)
      velkor_shared_pch_holder(velkor_pch_tests_qt "test" Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
    endif()
    if(VELKOR_BENCH)
      velkor_shared_pch_holder(velkor_pch_bench_qt "bench" Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
    endif()
  endif()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(automoc ${t} AUTOMOC)
    get_target_property(pch ${t} PRECOMPILE_HEADERS)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    # Qt's per-module plugin libraries are one small unit each: a header of their own costs more.
    if(type STREQUAL "STATIC_LIBRARY" AND automoc AND NOT pch AND NOT reuse AND NOT t MATCHES "plugin$")
      if(NOT VELKOR_SHARED_PCH)
        target_precompile_headers(${t} PRIVATE ${VELKOR_QT_PRECOMPILED})
      else()
        # (A library in a Qt folder that links no Qt had an empty header: it now has none.)
        velkor_links_qt(${t} qt)
        if(qt)
          target_precompile_headers(${t} REUSE_FROM velkor_pch_qt_libraries)
        endif()
      endif()
    elseif(VELKOR_SHARED_PCH AND NOT pch AND NOT reuse AND NOT t MATCHES "_resources_[0-9]+$"
           AND NOT t MATCHES "^(bench_|velkor_pch_)")
      # The rest of the Qt code is one unit or two a target (QML plugins and their start-up
      # units, compiled QML, tools and test doubles): a header of its own would cost more than
      # it saves, a shared one halves each unit's parse of Qt.
      get_target_property(test ${t} VELKOR_TEST_PCH)
      set(kind_ok FALSE)
      if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$" AND (automoc OR t MATCHES "_qmlcache$"))
        set(kind_ok TRUE)
      elseif(type STREQUAL "EXECUTABLE" AND automoc AND NOT test)
        set(kind_ok TRUE)
      endif()
      if(kind_ok)
        velkor_links_qt(${t} qt)
        if(qt)
          target_precompile_headers(${t} REUSE_FROM velkor_pch_qt_libraries)
        endif()
      endif()
    endif()
  endforeach()
  velkor_shared_test_pch(${dir})
endfunction()

# A test build compiles and links the benchmarks only so that one that no longer compiles fails
# there; it never runs them. Their own code therefore skips optimisation, debug information and
# the sanitizers' instrumentation (a quarter less compile time); the libraries they link stay as
# built. They are left out of `all` and built by the target `all_benchmarks` (the test command
# builds it at the lowest priority while the suites run when VELKOR_TEST_BENCHMARKS=1). A tool that
# exists for benchmark builds (target property VELKOR_BENCHMARK_TOOL) is left out of `all` with
# them, its flags as they are.
function(velkor_benchmarks_build_only dir)
  velkor_targets_below(${dir} targets)
  add_custom_target(all_benchmarks)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(tool ${t} VELKOR_BENCHMARK_TOOL)
    if(type STREQUAL "EXECUTABLE" AND (t MATCHES "^bench_" OR tool))
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      add_dependencies(all_benchmarks ${t})
    endif()
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "^bench_")
      target_compile_options(${t} PRIVATE -O0 -g0 -fno-sanitize=all)
      # Each is one unit that parses Benchmark, JSON and often Qt: a shared header saves 2-4 s.
      get_target_property(pch ${t} PRECOMPILE_HEADERS)
      if(VELKOR_SHARED_PCH AND NOT pch)
        velkor_reuse_shared_pch(${t} velkor_pch_bench "bench")
      endif()
    endif()
  endforeach()
endfunction()

# Test builds (the sanitizers) compile code that the tests never run hot (the studio host, protocol
# servers, controller mapping, the interface) without optimisation: about a third less compile time
# for it, while the DSP, decoding and project model that the tests push audio and commands through
# keep the build's -O1. In a Release build (the program the run command builds) the same code
# takes -O2 rather than -O3: -O3's extra inlining and unrolling buy nothing in code that waits on
# people and sockets, and cost 10-35% more compile time a unit (the MCP server's biggest unit:
# 66 CPU seconds at -O3, 59 at -O2). Called at the top of a folder's CMakeLists.txt, it holds for
# every target of that folder and the folders below it.
macro(velkor_cold_code)
  if(VELKOR_SANITIZE)
    add_compile_options(-O0)
  elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_compile_options(-O2)
  endif()
endmacro()

# The sanitizer options every test process gets: a test's own ASAN_OPTIONS replaces the test
# command's whole, so what the command asks for (strict string checks) is said again here.
set(VELKOR_TEST_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:strict_string_checks=1")

# Registers a GoogleTest program with CTest as a few shards (GoogleTest's own sharding) rather
# than one process per test: a sanitized process costs a second or more to start, which on a
# two-core machine was most of the suite's time. Suites named Live* drive audio servers and
# threads in real time: they form one more test that runs alone (RUN_SERIAL), so the rest of a
# parallel run cannot starve them. Run one test with the program and --gtest_filter.
#
#   velkor_add_test_program(<target> <label> SOURCES <test sources...> [ENVIRONMENT <k=v...>]
#                           [LIVE_COMMAND <command...>] [NAME <test name prefix>])
#
# LIVE_COMMAND runs the Live* suites another way (under a server a script starts, say).
function(velkor_add_test_program texe label)
  cmake_parse_arguments(T "" "NAME" "SOURCES;ENVIRONMENT;LIVE_COMMAND" ${ARGN})
  if(NOT T_NAME)
    set(T_NAME ${label})
  endif()
  set(count 0)
  set(has_live FALSE)
  foreach(src ${T_SOURCES})
    file(READ ${src} text)
    string(REGEX MATCHALL "\n[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(" hits "${text}")
    list(LENGTH hits n)
    math(EXPR count "${count} + ${n}")
    if(text MATCHES "\n[ \t]*TEST(_F|_P)?\\([ \t\n]*Live")
      set(has_live TRUE)
    endif()
  endforeach()
  # About 25 tests a shard keeps every core busy on a big machine and the start-up cost small.
  math(EXPR shards "(${count} + 24) / 25")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(env "ASAN_OPTIONS=${VELKOR_TEST_ASAN_OPTIONS}" ${T_ENVIRONMENT})
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${T_NAME}.${i} COMMAND ${texe} --gtest_filter=-Live*)
    set_tests_properties(${T_NAME}.${i} PROPERTIES LABELS ${label}
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
  endforeach()
  if(has_live)
    if(NOT T_LIVE_COMMAND)
      set(T_LIVE_COMMAND ${texe} --gtest_filter=Live*)
    endif()
    add_test(NAME ${T_NAME}.live COMMAND ${T_LIVE_COMMAND})
    set_tests_properties(${T_NAME}.live PROPERTIES LABELS ${label} RUN_SERIAL TRUE TIMEOUT 600
      ENVIRONMENT "${env}")
  endif()
endfunction()

# The window checks of a folder, called at the end of its CMakeLists.txt: every test registered
# there as RUN_SERIAL (Live* suites, the scripts that run a check under xvfb-run) runs beside
# the rest of the suite instead of alone, since each has an X server of its own and waits on
# states, not on time; only two of them never run at once (`xvfb-run -a` picks its display
# number by looking, so two starting together could take the same one). They get a cost too:
# a run with no timings of an earlier one (a fresh clone) starts these long checks first
# instead of ending on them. Real-time audio suites keep RUN_SERIAL: never call this in a
# folder that has them.
function(velkor_window_tests_share_cores)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_test_property(${t} RUN_SERIAL serial)
    if(serial)
      set_tests_properties(${t} PROPERTIES RUN_SERIAL FALSE RESOURCE_LOCK velkor_xvfb_run COST 100)
    endif()
  endforeach()
endfunction()

# A test program compiles its sources eight to a unit: at -O0 most of a test
# source's time goes to instantiating the same GoogleTest and JSON code, so one unit of eight takes
# about a third of the time the eight take alone. Helpers in a test source's anonymous namespace
# must therefore have names no other test source of the module uses.
option(VELKOR_UNITY_TESTS "Compile each test program's sources eight to a unit" ON)
function(velkor_unity_tests target)
  if(VELKOR_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8
                          VELKOR_UNITY_TEST_PROGRAM ON)
  endif()
endfunction()

# A test program whose sources give no file-local name twice (scripts/unity_names.py, read here at
# configure time) takes all of them (up to 64) to a unit instead: each unit of a program compiles
# again the test, JSON, standard and Qt code its sources share (under the sanitizers the create
# tests' four units of eight took 92 CPU seconds, their two of sixteen 53; the engine's programs
# at 64 rather than 16 about a tenth less again; the seven interface programs once kept at eight
# took 282 CPU seconds in Release, 117 at one unit each). A program whose helpers share
# a name stays at eight (where the names are apart within a unit), so a new test source never
# breaks the build or overloads another's helper; giving its helpers names of their own moves its
# program up. A program whose tests depend on their order sets VELKOR_UNITY_TEST_KEEP_EIGHT (the
# units set the order). The top-level CMakeLists.txt calls this once, after every test program exists.
set(VELKOR_TEST_UNITY_BATCH 64 CACHE STRING "Sources compiled to one unit in a test program whose file-local names are apart")
function(velkor_test_unity_batches dir)
  if(NOT VELKOR_UNITY_TESTS OR VELKOR_TEST_UNITY_BATCH LESS_EQUAL 8)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  velkor_targets_below(${dir} targets)
  set(kept)
  foreach(t ${targets})
    get_target_property(marked ${t} VELKOR_UNITY_TEST_PROGRAM)
    get_target_property(keep ${t} VELKOR_UNITY_TEST_KEEP_EIGHT)
    if(NOT marked OR keep)
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(src_dir ${t} SOURCE_DIR)
    set(files)
    foreach(s ${srcs})
      if(s MATCHES "\\$<" OR NOT s MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      get_source_file_property(skip ${s} TARGET_DIRECTORY ${t} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${src_dir} OUTPUT_VARIABLE abs)
      list(APPEND files ${abs})
    endforeach()
    list(LENGTH files n)
    if(n LESS_EQUAL 8)
      continue()
    endif()
    execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/unity_names.py ${files}
                    RESULT_VARIABLE shared OUTPUT_QUIET ERROR_QUIET)
    if(shared EQUAL 0)
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${VELKOR_TEST_UNITY_BATCH})
    else()
      list(APPEND kept ${t})
    endif()
  endforeach()
  if(kept)
    list(JOIN kept " " kept_text)
    message(STATUS "Test programs kept at eight sources a unit (their helpers share names): ${kept_text}")
  endif()
endfunction()

# A library compiles its sources eight to a unit as well: under the sanitizers each source spent
# about half its time on the same JSON and library instantiations. File-local names (anonymous
# namespaces, statics) therefore share a scope with seven other files: scripts/unity_names.py,
# run as a test, refuses a file-local name that two sources of one library both define.
option(VELKOR_UNITY_LIBRARIES "Compile each library's sources eight to a unit" ON)
function(velkor_unity_library target)
  if(VELKOR_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# Libraries then take all their sources (up to 64) to a unit rather than eight: two units parse and
# instantiate the same JSON, standard library and Qt code twice (under the sanitizers one unit of
# sixteen took two thirds of the CPU time of its two halves; the engine's libraries at 64 rather
# than 16 took 15 % less under the sanitizers and 13 % less in Release; the interface's at -O2 each
# unit compiles again the Qt code its sources share). File-local names are already kept apart
# library-wide (source.unity-names), so the larger unit needs nothing else. Test programs
# have a pass of their own above (velkor_test_unity_batches). The top-level CMakeLists.txt
# calls this once over the whole tree, after every library exists.
set(VELKOR_LIBRARY_UNITY_BATCH 64 CACHE STRING "Sources compiled to one unit in every library")
function(velkor_library_unity_batches dir)
  velkor_targets_below(${dir} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(unity ${t} UNITY_BUILD)
    if(unity AND type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${VELKOR_LIBRARY_UNITY_BATCH})
    endif()
  endforeach()
endfunction()

# A target's moc output (AUTOMOC's mocs_compilation.cpp, one unit of its own) is compiled in the
# unity unit that holds the target's last own source instead: on its own it parses again the
# headers that unit has just read (the library browser's: 9.5 CPU s alone, about 2 inside its
# unit). The unit names it through a small source written here; the original is left uncompiled.
# moc's names are made of the class's full name, so they cannot meet a source's own. The top-level
# CMakeLists.txt calls this once, after the unity passes.
function(velkor_unity_mocs dir)
  if(NOT VELKOR_UNITY_LIBRARIES)
    return()
  endif()
  velkor_targets_below(${dir} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(unity ${t} UNITY_BUILD)
    get_target_property(automoc ${t} AUTOMOC)
    if(NOT unity OR NOT automoc OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(bindir ${t} BINARY_DIR)
    get_target_property(autogen ${t} AUTOGEN_BUILD_DIR)
    if(NOT autogen)
      set(autogen ${bindir}/${t}_autogen)
    endif()
    set(mocs ${autogen}/mocs_compilation.cpp)
    set(wrapper ${bindir}/CMakeFiles/${t}_mocs_in_unity.cpp)
    file(CONFIGURE OUTPUT ${wrapper} CONTENT "// The moc output of ${t}, compiled in a unit of the target (VelkorModule.cmake).\n#include \"${mocs}\"\n")
    # Right after the target's own sources, so that it joins the unit that read their headers
    # (compiled QML and other generated sources come later in the list).
    get_target_property(sources ${t} SOURCES)
    if(NOT sources)
      set(sources)
    endif()
    set(at -1)
    set(i 0)
    foreach(s ${sources})
      if(s MATCHES "\\.(cpp|cc|cxx)$" AND NOT s MATCHES "^${CMAKE_BINARY_DIR}/")
        math(EXPR at "${i} + 1")
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    if(at LESS 0)
      list(APPEND sources ${wrapper})
    else()
      list(INSERT sources ${at} ${wrapper})
    endif()
    set_property(TARGET ${t} PROPERTY SOURCES ${sources})
    set_source_files_properties(${wrapper} TARGET_DIRECTORY ${t} PROPERTIES SKIP_AUTOGEN ON)
    set_source_files_properties(${mocs} TARGET_DIRECTORY ${t} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
endfunction()

function(velkor_module folder)
  cmake_parse_arguments(M "NO_UNITY" "" "DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "-" "_" snake ${folder})
  set(lib velkor_${snake})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(NOT srcs)
    return()  # a module folder with no code yet
  endif()
  velkor_engine_library(${lib} ${srcs})
  target_include_directories(${lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${lib} PUBLIC ${M_DEPS})
  if(NOT M_NO_UNITY)
    velkor_unity_library(${lib})
    set_property(GLOBAL APPEND PROPERTY VELKOR_UNITY_SOURCE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/src)
  elseif(VELKOR_SHARED_PCH)
    # One unit per source (render: 32) parses the standard, JSON and fmt headers each time; in the
    # test build one header of its own saves about a third of the library's CPU time.
    target_precompile_headers(${lib} PRIVATE <nlohmann/json.hpp> <string> <vector> <map> <memory>
                              <optional> <functional> <algorithm> <variant> <filesystem>
                              <fmt/format.h>)
  endif()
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
      velkor_unity_tests(${texe})
      target_compile_definitions(${texe} PRIVATE
        VELKOR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        VELKOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      velkor_add_test_program(${texe} ${folder} SOURCES ${tsrcs})
    endif()
  endif()
endfunction()

# An interface module: one folder under app/, one layer. The folder names everything: app/a/b-c
# builds the library velkor_a_b_c from src/*.cpp with its headers under include/velkor/a/b_c/,
# the QML module Velkor.A.BC from qml/*.qml (each served under its file name), and the test
# program velkor_a_b_c_tests from tests/*.cpp, labelled a-b-c and run offscreen; each bench/<name>.cpp is the benchmark bench_<area>_<name> (the area is
# the folder's first part). What a module needs beyond that is said after the call, on the
# targets it made.
#
#   velkor_app_module([URI <uri>]   the QML URI where it does not yet follow the folder
#       [DEPS <links...>]            what the library links (PUBLIC); the module's own layer rules
#       [QML_DEPENDENCIES <uris...>] [QML_IMPORTS <uris...>]  as qt_add_qml_module takes them
#       [NO_QML]                     a module of C++ only, even with a qml/ folder
#       [CPP_QML_TYPES]              a QML module with no qml/ folder: its types are C++ ones
#       [TEST_SOURCES <files...>]    sources the test program takes from elsewhere (a shared rig)
#       [TEST_DEPS <links...>] [TEST_INCLUDES <dirs...>] [TEST_ENVIRONMENT <k=v...>]
#       [TEST_LIVE_COMMAND <command...>]  as velkor_add_test_program takes them
#       [TEST_QT_QUICK_LEAKS]        Qt Quick's own leaks at exit suppressed (tests that close windows)
#       [TEST_CORE_ONLY]             a test program of Qt Core alone: GoogleTest's main, no Quick,
#                                    no offscreen platform
#       [BENCH_DEPS <links...>]      what the benchmarks link beyond the module
#       [BENCH_NAMED_BY_FILE]        each bench/<name>.cpp is bench_<name> (names kept from before)
#       [PARTS <targets...>]         libraries made before the call from some of the folder's
#                                    sources and headers, which the module's library leaves out
#       [OBJECTS_TARGET <name>]      the code compiled once as the object library <name>, which the
#                                    library archives and passes on: another program can link the
#                                    same objects with other libraries (a module of C++ only)
#       [EXECUTABLE <name>])         the program <name> from src/main.cpp, which the library leaves out
function(velkor_app_module)
  cmake_parse_arguments(M "NO_QML;CPP_QML_TYPES;TEST_QT_QUICK_LEAKS;TEST_CORE_ONLY;BENCH_NAMED_BY_FILE"
    "URI;EXECUTABLE;OBJECTS_TARGET"
    "DEPS;QML_DEPENDENCIES;QML_IMPORTS;TEST_SOURCES;TEST_DEPS;TEST_INCLUDES;TEST_ENVIRONMENT;TEST_LIVE_COMMAND;BENCH_DEPS;PARTS"
    ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/app ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "[-/]" "_" snake ${folder})
  string(REPLACE "/" "-" label ${folder})
  string(REPLACE "-" "_" header_root ${folder})
  set(lib velkor_${snake})
  if(NOT M_URI)
    set(M_URI Velkor)
    string(REPLACE "/" ";" parts ${folder})
    foreach(part ${parts})
      string(REPLACE "-" ";" words ${part})
      set(camel)
      foreach(w ${words})
        string(SUBSTRING ${w} 0 1 first)
        string(SUBSTRING ${w} 1 -1 rest)
        string(TOUPPER ${first} first)
        string(APPEND camel ${first}${rest})
      endforeach()
      string(APPEND M_URI .${camel})
    endforeach()
  endif()

  file(GLOB srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} src/*.cpp)
  if(M_EXECUTABLE)
    list(REMOVE_ITEM srcs src/main.cpp)
  endif()
  # Headers are listed so that moc reads the ones declaring QObjects (they lie apart from src/).
  file(GLOB hdrs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    include/velkor/${header_root}/*.hpp)
  foreach(part ${M_PARTS})
    get_target_property(taken ${part} SOURCES)
    list(REMOVE_ITEM srcs ${taken})
    list(REMOVE_ITEM hdrs ${taken})
  endforeach()
  if(M_OBJECTS_TARGET)
    # Linked, the object library puts its objects into the archive and only its usage into
    # the archive's users.
    add_library(${M_OBJECTS_TARGET} OBJECT ${srcs} ${hdrs})
    add_library(${lib} STATIC)
    target_link_libraries(${lib} PUBLIC ${M_OBJECTS_TARGET})
    set(code ${M_OBJECTS_TARGET})
  else()
    qt_add_library(${lib} STATIC ${srcs} ${hdrs})
    set(code ${lib})
  endif()
  set_target_properties(${code} PROPERTIES AUTOMOC ON)
  target_include_directories(${code} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include/velkor/${header_root})
  target_link_libraries(${code} PUBLIC ${M_DEPS})

  file(GLOB qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} qml/*.qml)
  if((qml OR M_CPP_QML_TYPES) AND NOT M_NO_QML)
    foreach(f ${qml})
      get_filename_component(n ${f} NAME)
      set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${n})
    endforeach()
    string(REPLACE "." "/" uri_path ${M_URI})
    set(qml_args)
    if(M_QML_DEPENDENCIES)
      list(APPEND qml_args DEPENDENCIES ${M_QML_DEPENDENCIES})
    endif()
    if(M_QML_IMPORTS)
      list(APPEND qml_args IMPORTS ${M_QML_IMPORTS})
    endif()
    if(qml)
      list(APPEND qml_args QML_FILES ${qml})
    endif()
    qt_add_qml_module(${lib}
      URI ${M_URI}
      VERSION 1.0
      RESOURCE_PREFIX /qt-project.org/imports
      OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
      ${qml_args})
    set(plugin ${lib}plugin)
  endif()
  if(M_EXECUTABLE)
    qt_add_executable(${M_EXECUTABLE} src/main.cpp)
    target_link_libraries(${M_EXECUTABLE} PRIVATE ${lib} ${plugin})
  endif()

  if(VELKOR_TESTS)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tsrcs)
      set(texe ${lib}_tests)
      add_executable(${texe} ${tsrcs} ${M_TEST_SOURCES})
      set_target_properties(${texe} PROPERTIES AUTOMOC ON)
      target_include_directories(${texe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${M_TEST_INCLUDES})
      if(M_TEST_CORE_ONLY)
        target_link_libraries(${texe} PRIVATE ${lib} ${M_TEST_DEPS} GTest::gtest GTest::gtest_main)
        set(env)
      else()
        target_link_libraries(${texe} PRIVATE ${lib} ${plugin} ${M_TEST_DEPS} Qt6::Test Qt6::Quick
          GTest::gtest)
        set(env QT_QPA_PLATFORM=offscreen)
      endif()
      velkor_test_build_options(${texe})
      velkor_unity_tests(${texe})
      if(M_TEST_QT_QUICK_LEAKS)
        list(APPEND env
          LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/app/shell/app/tests/qt_quick_leaks.supp)
      endif()
      set(live)
      if(M_TEST_LIVE_COMMAND)
        set(live LIVE_COMMAND ${M_TEST_LIVE_COMMAND})
      endif()
      velkor_add_test_program(${texe} ${label} SOURCES ${tsrcs}
        ENVIRONMENT ${env} ${M_TEST_ENVIRONMENT}
        ${live})
    endif()
  endif()

  if(VELKOR_BENCH)
    string(REGEX REPLACE "/.*" "" area ${folder})
    string(REPLACE "-" "_" area ${area})
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    foreach(b ${benches})
      get_filename_component(stem ${b} NAME_WE)
      set(bexe bench_${area}_${stem})
      if(M_BENCH_NAMED_BY_FILE)
        set(bexe bench_${stem})
      endif()
      add_executable(${bexe} ${b})
      target_link_libraries(${bexe} PRIVATE ${lib} ${M_BENCH_DEPS} benchmark::benchmark)
    endforeach()
  endif()
endfunction()
