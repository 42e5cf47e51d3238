# tvs_add_test(NAME name SOURCES ... [LIBS ...] [LABELS label] [ENVIRONMENT VAR=value ...] [SERIAL])
# A GoogleTest program whose tests CTest runs one by one. One label per test: "unit" (the default),
# "concurrency" (also run under ThreadSanitizer), "e2e" (uses the outside judge tools) or "slow"
# (left out of the sanitizer builds). Tests include from tests/ (tests/support/...) and link the
# platform test doubles (tvs_platform_testing) and a runtime folder of their own (tvs_test_runtime_folder).
# SERIAL runs each of its tests alone: for tests that load the whole machine on purpose.
function(tvs_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tvs_platform_testing tvs_test_runtime_folder GTest::gtest
                                          GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(T_ENVIRONMENT)  # the launcher of discovery and of every test run
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "env;${T_ENVIRONMENT}")
  endif()
  set(serial "")
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ${serial} DISCOVERY_TIMEOUT 60)
endfunction()
