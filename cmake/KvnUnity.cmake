# CI's batches (-DKVN_UNITY_CI=ON): the libraries compile in batches of files, and the
# suites in batches twice as large as the local eight. Local builds keep one library file
# per unit, so a change recompiles one file and ccache reuses the rest.
#
# Most of a unit's time goes to instantiating and generating the same
# standard-library and JSON templates that every other unit also instantiates, so
# compiling several files as one unit saves most of it. The library files were not
# written to share a unit: two files may each define their own kBrandRed or host() in
# an anonymous namespace. kvn_unity_batches therefore puts files into batches
# greedily, never two files that declare the same name at file level (any line that
# starts in the first column: constants, free functions, types), so such pairs land
# in different batches instead of failing to compile. Macro-like names (all capitals,
# e.g. TEST) are not counted. A file that includes Xlib (directly or through
# <gdk/gdkx.h>) compiles alone: Xlib defines macros with plain names (None, Always,
# Bool, Status) that would break the enumerations of the files after it.
option(KVN_UNITY_CI "Compile libraries and suites in large batches of files (CI)" OFF)
set(KVN_UNITY_CI_BATCH_SIZE 16 CACHE STRING "Files per batch with KVN_UNITY_CI")

# The names a file declares at file level, into out_var.
function(kvn_file_level_names file out_var)
  file(STRINGS ${file} lines REGEX "^[A-Za-z_]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(namespace|using namespace|return|extern \"C\")")
      continue()
    endif()
    if(line MATCHES "^(struct|class|union|enum|enum class) ([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) *=")
      set(name ${CMAKE_MATCH_1})
    else()
      # The last unqualified name before the first ( = { [ or ;
      string(REGEX MATCH "^[^(={;[]*" head "${line}")
      if(head STREQUAL line OR NOT head MATCHES "(^|[^:.A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*) *$")
        continue()
      endif()
      set(name ${CMAKE_MATCH_2})
    endif()
    if(NOT name MATCHES "^([A-Z][A-Z0-9_]*|operator|static_assert|template)$")
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# kvn_unity_batches(target size): the target's C++ files in batches of at most size
# files, no two in one batch declaring the same file-level name. C files and files
# that include Xlib stay alone.
function(kvn_unity_batches target size)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(batch_count 0)
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    file(STRINGS ${path} xlib REGEX "^#include <(X11/|gdk/gdkx\\.h>)" LIMIT_COUNT 1)
    if(xlib)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    kvn_file_level_names(${path} names)
    set(chosen -1)
    set(b 0)
    while(b LESS batch_count)
      if(batch_${b}_size LESS size)
        set(clash OFF)
        foreach(name IN LISTS names)
          if(name IN_LIST batch_${b}_names)
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${b})
          break()
        endif()
      endif()
      math(EXPR b "${b} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${batch_count})
      math(EXPR batch_count "${batch_count} + 1")
      set(batch_${chosen}_size 0)
      set(batch_${chosen}_names "")
    endif()
    math(EXPR batch_${chosen}_size "${batch_${chosen}_size} + 1")
    list(APPEND batch_${chosen}_names ${names})
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${chosen})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  kvn_unity_warnings(${target})
endfunction()

# kvn_unity_warnings(target): GCC takes a class defined in an included file for one
# defined in a header, and warns when a base or member type is from an anonymous
# namespace (a pimpl holding a file-local type, a test on a file-local fixture). In a
# batch every file is an included one, so the warning is off for batched targets.
function(kvn_unity_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endfunction()

# kvn_unity_library(target): batches for a library when KVN_UNITY_CI is on.
function(kvn_unity_library target)
  if(KVN_UNITY_CI)
    kvn_unity_batches(${target} ${KVN_UNITY_CI_BATCH_SIZE})
  endif()
endfunction()
