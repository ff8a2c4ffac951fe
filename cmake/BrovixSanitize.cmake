# BROVIX_SANITIZE=ON (make test SANITIZE=1, build folder build-asan): every target of the tree is
# compiled and linked with AddressSanitizer and UndefinedBehaviorSanitizer, and ctest runs the
# tests with the sanitizers' options below. A report of either ends the process with a failure.
option(BROVIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# The suite's own layers and modules (core/, modules/) are static libraries in the normal build.
# Under the sanitizers a test program that links them statically is 300-550 MB (the checks' code,
# every global's redzone and descriptor), far more than the disk holds for the ~680 programs; there
# they are shared, each on disk once. The programs' own libraries stay static: the typed bindings
# of two programs share class names.
set(BVX_LIBRARY_KIND STATIC)
if(BROVIX_SANITIZE)
  set(BVX_LIBRARY_KIND SHARED)
endif()
function(bvx_add_own_library name)
  add_library(${name} ${BVX_LIBRARY_KIND} ${ARGN})
  if(BVX_LIBRARY_KIND STREQUAL "SHARED")
    # No <name>_EXPORTS define: nothing exports by macro. Qt's compile options already give -fPIC;
    # the shared library's own on top would only change the command lines (and miss the cache).
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "" POSITION_INDEPENDENT_CODE OFF)
  endif()
endfunction()

if(NOT BROVIX_SANITIZE)
  return()
endif()
if(BROVIX_FUZZ)
  message(FATAL_ERROR "BROVIX_SANITIZE and BROVIX_FUZZ are separate build folders (tools/fuzz)")
endif()

set(BROVIX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_compile_options(${BROVIX_SANITIZE_FLAGS})
add_link_options(${BROVIX_SANITIZE_FLAGS})
# GCC's flow warnings (-Warray-bounds, -Wmaybe-uninitialized) see the checks' added paths and
# report bounds the code has tested; GCC advises against -Werror with the sanitizers. The normal
# build keeps warnings as errors.
add_compile_options(-Wno-error)

# The sanitizers' options for every test and for the programs the tests start. They are set in
# ctest's own environment (an include of the top CTestTestfile), so that they hold for the test
# discovery runs too; options already in the environment win.
#   detect_leaks=1        the tests' leaks are reported (Qt's and the system libraries' known ones
#                         are suppressed in tests/sanitize/lsan.supp, each with its reason)
#   use_unaligned=1       the leak scan reads pointers at any byte offset: a container's records are
#                         packed (a 20-byte header, fields unpadded), so a text cell's pointer often
#                         sits unaligned, and an aligned-only scan reports cells still held as lost
#   detect_stack_use_after_return  catches a pointer kept to a returned frame's local
#   strict_string_checks  the C string functions check their whole argument
#   halt_on_error / print_stacktrace  a UB report stops the test with its call chain
set(_bvx_supp ${CMAKE_SOURCE_DIR}/tests/sanitize/lsan.supp)
set(_bvx_env ${CMAKE_BINARY_DIR}/sanitize-env.cmake)
file(WRITE ${_bvx_env}
  "# Written by cmake/BrovixSanitize.cmake.\n"
  "if(NOT DEFINED ENV{ASAN_OPTIONS})\n"
  "  set(ENV{ASAN_OPTIONS} \"detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1\")\n"
  "endif()\n"
  "if(NOT DEFINED ENV{LSAN_OPTIONS})\n"
  "  set(ENV{LSAN_OPTIONS} \"suppressions=${_bvx_supp}:print_suppressions=0:use_unaligned=1\")\n"
  "endif()\n"
  "if(NOT DEFINED ENV{UBSAN_OPTIONS})\n"
  "  set(ENV{UBSAN_OPTIONS} \"halt_on_error=1:print_stacktrace=1\")\n"
  "endif()\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${_bvx_env})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_bvx_supp})
