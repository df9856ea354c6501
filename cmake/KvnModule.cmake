# kvn_module(NAME DIR dir DEPS target...)
# One static library per module: every .cpp/.c file in DIR (not recursive).
function(kvn_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  if(NOT srcs)
    # A module whose first source has not arrived yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${KVN_GENERATED_INCLUDE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${KVN_GENERATED_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  kvn_use_pch(${name} lib)
  kvn_unity_library(${name})
endfunction()

# kvn_test_suite(NAME DIR dir DEPS target... [TIMEOUT seconds])
# One GoogleTest executable per module from every .cpp in DIR. TIMEOUT (ctest's limit
# for the suite, 300 s unless given) is about twice the suite's time in the sanitizer
# build on two busy cores, so a hang shows within minutes and names its suite.
function(kvn_test_suite name)
  cmake_parse_arguments(T "" "DIR;TIMEOUT" "DEPS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} kvn_testsupport GTest::gtest GTest::gmock kvn_testmain)
  # libcurl linked in, not loaded by the first request (see kvn_loads_engine; a probe
  # checks the loading).
  kvn_links_curl(${name})
  kvn_use_pch(${name} test)
  # The suite's files compile in batches: the JSON and GoogleTest templates they
  # all use are instantiated and generated once a batch, not once a file.
  if(KVN_UNITY_CI)
    kvn_unity_batches(${name} ${KVN_UNITY_CI_BATCH_SIZE})
  else()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${KVN_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
    # Where warnings stop the build, the batches' false alarm is off (see KvnUnity.cmake).
    if(KVN_UNITY_TESTS AND KVN_WERROR)
      kvn_unity_warnings(${name})
    endif()
  endif()
  # One CTest entry per suite binary: the cases share one process, so fonts,
  # ICU data and the sanitizer runtime are set up once, not once per case. Each suite
  # runs on an X server of its own (own_display, tests/support): suites run side by
  # side, and another program's window on a shared display would cover a suite's
  # windows, take its input and its clipboard.
  add_test(NAME ${name} COMMAND own_display $<TARGET_FILE:${name}> --gtest_brief=1)
  add_dependencies(${name} own_display)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endfunction()
