# Helpers that keep the per-folder CMakeLists short.
#
#   brisane_sources(CORE a.cpp ... WIN b.cpp ...)
#     CORE files are portable (no <windows.h>) and go into brisane_core in both builds;
#     WIN files go into brisane_win and exist only in the win64 build.
#
#   brisane_test(name [NATIVE] [WINE] [GUI] SOURCES ... [LIBS ...])
#     NATIVE: a GoogleTest binary for the native build, each test case its own ctest entry.
#     WINE:   a GoogleTest binary for the win64 build, one ctest entry run under Wine.
#     GUI:    the Wine test needs the X display (scripts/test provides one under Xvfb).

function(brisane_sources)
  cmake_parse_arguments(A "" "" "CORE;WIN" ${ARGN})
  if(A_CORE)
    target_sources(brisane_core PRIVATE ${A_CORE})
  endif()
  if(WIN32 AND A_WIN)
    target_sources(brisane_win PRIVATE ${A_WIN})
  endif()
endfunction()

function(brisane_test name)
  cmake_parse_arguments(A "NATIVE;WINE;GUI" "" "SOURCES;LIBS" ${ARGN})
  if(WIN32 AND A_WINE)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE brisane_win brisane_test_support gtest_main ${A_LIBS})
    if(CMAKE_HOST_WIN32 OR DEFINED ENV{BRISANE_NO_WINE})
      add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> --gtest_brief=1)
    else()
      add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine $<TARGET_FILE:${name}> --gtest_brief=1)
    endif()
    set(labels wine)
    if(A_GUI)
      list(APPEND labels gui)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  elseif(NOT WIN32 AND A_NATIVE)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE brisane_core gtest_main ${A_LIBS})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
  endif()
endfunction()

#   brisane_e2e(name MACHINE <fixture> [CATALOGUE demo|offline|none] SOURCES ... [LIBS ...])
#     An end-to-end scenario (win64 build): a GoogleTest program with the driver of
#     tests/e2e/driver, run by tests/e2e/run_scenario.sh on the simulated machine <fixture>
#     (tests/e2e/machines/<fixture>). Scenarios share the prefix's drive letters, so they run
#     one at a time.
function(brisane_e2e name)
  cmake_parse_arguments(A "" "MACHINE;CATALOGUE" "SOURCES;LIBS" ${ARGN})
  if(NOT WIN32 OR NOT TARGET brisane-sim)
    return()
  endif()
  if(NOT A_CATALOGUE)
    set(A_CATALOGUE none)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE brisane_e2e_driver gtest_main ${A_LIBS})
  add_dependencies(${name} brisane-sim brisane_sim_stand_ins)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/run_scenario.sh ${A_MACHINE} ${A_CATALOGUE} ${name}
                   $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "wine;gui;e2e" RESOURCE_LOCK brisane_sim_machine TIMEOUT 600)
endfunction()

# The scenario program of e2e test <from> run once more on a Chinese system (ANSI code page
# 936), as test <name> (ending like <from>: scenarios tell their machine by the run's name),
# limited to the gtest filter <FILTER>:
#   brisane_e2e_chinese(<name> FROM <e2e test> MACHINE <machine> CATALOGUE <catalogue> FILTER <filter>)
function(brisane_e2e_chinese name)
  cmake_parse_arguments(A "" "FROM;MACHINE;CATALOGUE;FILTER" "" ${ARGN})
  if(NOT TARGET ${A_FROM})
    return()
  endif()
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/run_scenario.sh ${A_MACHINE} ${A_CATALOGUE} ${name}
                   $<TARGET_FILE:${A_FROM}> --gtest_brief=1 --gtest_filter=${A_FILTER})
  set_tests_properties(${name} PROPERTIES LABELS "wine;gui;e2e" RESOURCE_LOCK brisane_sim_machine TIMEOUT 600
                                          ENVIRONMENT BRISANE_WINE_LOCALE=zh_CN.UTF-8)
endfunction()
