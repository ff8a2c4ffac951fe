# Test registration shared by every test folder.
#
# bvx_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI] [DATABASE])
#   GUI      - the shared main creates a QApplication instead of a QCoreApplication
#   DATABASE - the tests need the throwaway PostgreSQL cluster of the test run
#   DEMO     - with DATABASE: the test's database is made from the template with the demo data

set(BROVIX_TESTDB_DIR "${CMAKE_BINARY_DIR}/testdb" CACHE PATH "Folder of the throwaway test cluster")
# PostgreSQL refuses to run as root; as root the server runs as postgres, who cannot
# enter most build folders, so the cluster goes to the system temp folder.
execute_process(COMMAND id -u OUTPUT_VARIABLE _bvx_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(_bvx_uid STREQUAL "0" AND BROVIX_TESTDB_DIR STREQUAL "${CMAKE_BINARY_DIR}/testdb")
  string(MD5 _bvx_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_bvx_hash}" 0 10 _bvx_hash)
  set(BROVIX_TESTDB_DIR "/tmp/brovix-test-${_bvx_hash}" CACHE PATH "" FORCE)
endif()

# The test support library is built with these as defaults; the environment variables of the
# same names override them.
set(BROVIX_TEST_DEFINITIONS
  BVX_TEST_PGHOST="${BROVIX_TESTDB_DIR}/run"
  BVX_TEST_TEMPLATE="brovix_template"
  BVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

function(bvx_add_test name)
  cmake_parse_arguments(T "GUI;DATABASE;DEMO;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    # Widget tests drive the widgets with Qt Test's key and mouse events.
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(${name} PRIVATE bvx_testmain_gui Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE bvx_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  # Each test links most of the suite statically; with debug info the ~600 binaries fill
  # some 20 GB. A failing test is rerun under gdb in a debug build instead.
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
  set(props TIMEOUT 300)
  # Every widget test is a demo too: with BROVIX_SHOTS_DIR set it saves the screens it shows.
  if(T_GUI)
    list(APPEND props LABELS gui)
  endif()
  if(T_DATABASE)
    list(APPEND props FIXTURES_REQUIRED brovix_db)
  endif()
  if(T_DEMO)
    list(APPEND props ENVIRONMENT BROVIX_TEST_TEMPLATE=brovix_demo)
  endif()
  # Cases that copy the whole cluster and time its replay (a standby of it) run alone: other
  # tests' writes and new databases meanwhile would make their waits and lags those of the run.
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # Parametrised cases are named by their index or their own name, not by the bytes of the value.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${props})
endfunction()

# One test binary per <name>_test.cpp, <name>_dbtest.cpp, <name>_guitest.cpp or
# <name>_guidbtest.cpp (widgets over the test cluster) in <folder>; <prefix>_<name> is the binary's name.
# A name ending in _demo_dbtest or _demo_guidbtest gets the demo data.
function(bvx_add_test_folder folder prefix)
  set(libs ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${folder}/*_test.cpp ${folder}/*_dbtest.cpp ${folder}/*_guitest.cpp
    ${folder}/*_guidbtest.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(flags)
    if(stem MATCHES "_guidbtest$")
      list(APPEND flags GUI DATABASE)
    elseif(stem MATCHES "_dbtest$")
      list(APPEND flags DATABASE)
    elseif(stem MATCHES "_guitest$")
      list(APPEND flags GUI)
    endif()
    # <name>_demo_dbtest.cpp and <name>_demo_guidbtest.cpp run over the demo data.
    if(stem MATCHES "_demo_(gui)?dbtest$")
      list(APPEND flags DEMO)
    endif()
    bvx_add_test(${prefix}_${stem} SOURCES ${src} LIBS ${libs} ${flags})
  endforeach()
endfunction()
