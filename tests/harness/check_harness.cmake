# Runs the harness cases under a ctest of their own, registered as gtest_discover_tests registers
# every test of the project (one case per process, GoogleTest's skip expression), and checks each
# verdict: a suite whose set-up failed or threw is a failure, a test that skipped itself is
# skipped, a passing one passes. -DCASES=<binary> -DDIR=<scratch folder>
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
set(script "")
foreach(case SetupFails.WouldPass SetupThrows.WouldPass SkipsItself.OnPurpose Passes.Plainly)
  string(APPEND script "add_test([=[${case}]=] [=[${CASES}]=] [=[--gtest_filter=${case}]=])\n"
                       "set_tests_properties([=[${case}]=] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
endforeach()
file(WRITE "${DIR}/CTestTestfile.cmake" "${script}")
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --no-tests=error
                WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
set(wrong "")
foreach(pair "SetupFails.WouldPass;Failed" "SetupThrows.WouldPass;Failed" "SkipsItself.OnPurpose;Skipped"
             "Passes.Plainly;Passed")
  list(GET pair 0 case)
  list(GET pair 1 verdict)
  string(REPLACE "." "\\." pattern "${case}")
  if(NOT out MATCHES "Test +#[0-9]+: ${pattern} [ .*]*${verdict}")
    string(APPEND wrong " ${case} is not reported as ${verdict};")
  endif()
endforeach()
if(rc EQUAL 0)
  string(APPEND wrong " ctest ended well although suites failed;")
endif()
if(wrong)
  message(FATAL_ERROR "the harness misreports:${wrong}")
endif()
