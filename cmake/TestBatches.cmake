# A sanitized test process costs about half a second of CPU before its first test runs (the
# loader's relocations, the sanitizers' set-up, the leak check at exit), more than most tests
# themselves. So CTest runs the tests of one suite a few at a time in one process: a batch is
# named after its suite ("LoginTest", then "LoginTest#2", ...), and its output names each test
# that failed. The tests of the suites that take minutes are entries of their own, named after
# the test (TestBatchesAdd.cmake). The list is read from the program when CTest starts, as
# GoogleTest's own discovery does, so adding a test never needs an edit here.
set(LUMIQ_TESTS_PER_PROCESS 6 CACHE STRING "How many tests of one suite share a test process")

function(lumiq_discover_test_batches target)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  string(CONCAT content
    "set(lumiq_test_executable [==[$<TARGET_FILE:${target}>]==])\n"
    "set(lumiq_test_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(lumiq_test_environment [==[LUMIQ_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp]==])\n"
    "set(lumiq_tests_per_process ${LUMIQ_TESTS_PER_PROCESS})\n"
    "set(lumiq_batches_file [==[${base}.cmake]==])\n"
    "include([==[${CMAKE_SOURCE_DIR}/cmake/TestBatchesAdd.cmake]==])\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
