# Precompiled headers: the standard library and nlohmann/json for every module,
# plus GoogleTest and GoogleMock for the suites. Two headers are compiled once
# and reused by every target (REUSE_FROM), so a translation unit no longer parses
# ~150,000 lines of library headers before its own code.
option(KVN_PCH "Use precompiled headers" ON)
option(KVN_UNITY_TESTS "Compile each test suite in batches of files" ON)

set(kvn_pch_common
  <algorithm> <any> <chrono> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp>)

if(KVN_PCH)
  add_library(kvn_pch_lib STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_link_libraries(kvn_pch_lib PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
  target_precompile_headers(kvn_pch_lib PRIVATE ${kvn_pch_common})

  add_library(kvn_pch_test STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_link_libraries(kvn_pch_test PRIVATE nlohmann_json::nlohmann_json Threads::Threads GTest::gtest GTest::gmock)
  target_precompile_headers(kvn_pch_test PRIVATE ${kvn_pch_common} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# kvn_use_pch(target lib|test): C++ sources of target reuse the shared header;
# C sources are left alone.
function(kvn_use_pch target kind)
  if(NOT KVN_PCH)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.c$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM kvn_pch_${kind})
endfunction()
