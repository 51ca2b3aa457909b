# Read by CTest (see TestBatches.cmake): lists a test program's tests and adds one CTest test a
# batch. The list is kept beside the program and read again only when the program changes.
if(NOT EXISTS "${lumiq_test_executable}")
  get_filename_component(lumiq_program "${lumiq_test_executable}" NAME)
  add_test(${lumiq_program}_NOT_BUILT ${lumiq_program}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${lumiq_batches_file}"
   OR NOT "${lumiq_batches_file}" IS_NEWER_THAN "${lumiq_test_executable}"
   OR NOT "${lumiq_batches_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(COMMAND "${lumiq_test_executable}" --gtest_list_tests
    WORKING_DIRECTORY "${lumiq_test_working_dir}"
    OUTPUT_VARIABLE lumiq_listing ERROR_VARIABLE lumiq_errors RESULT_VARIABLE lumiq_status
    TIMEOUT 300)
  if(NOT lumiq_status EQUAL 0)
    message(FATAL_ERROR "${lumiq_test_executable} could not list its tests (${lumiq_status}):\n"
      "${lumiq_listing}${lumiq_errors}")
  endif()

  # Lines name a suite ("Suite." or "Prefix/Suite.  # TypeParam = ...") or, indented, one of its
  # tests; a value's comment may hold anything, so it is cut before the text becomes a list.
  string(REGEX REPLACE "[ \t]+#[^\n]*" "" lumiq_listing "${lumiq_listing}")
  string(REPLACE ";" "" lumiq_listing "${lumiq_listing}")
  string(REPLACE "\n" ";" lumiq_lines "${lumiq_listing}")
  set(lumiq_suites "")
  foreach(lumiq_line IN LISTS lumiq_lines)
    if(lumiq_line MATCHES "^([^ ]+)\\.$")
      set(lumiq_suite "${CMAKE_MATCH_1}")
      list(APPEND lumiq_suites "${lumiq_suite}")
      set("lumiq_tests_of_${lumiq_suite}" "")
    elseif(lumiq_line MATCHES "^  ([^ ]+)$" AND DEFINED lumiq_suite)
      list(APPEND "lumiq_tests_of_${lumiq_suite}" "${lumiq_suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()

  # The suites whose tests take a minute or more (days of use in real windows, sessions signed
  # in and out, the call row's walks) start first, so that on a machine with few cores none of
  # them is left to run alone at the end; and each of their tests is an entry of its own, named
  # after it, so that they run side by side (a process costs them nothing worth sharing). CTest
  # orders by what it measured once it has run them; the cost is for a first run.
  set(lumiq_long_suites Screens/UserDayTest Screens/VideoCallerTest Screens/DesktopClickTest
    SessionCyclesTest States/MenuWalkTest PresenceTest
    ExecutableTest Closed/ExecutableClosedDescriptorTest Modules/ExecutableBrandModulesTest
    Shapes/ExecutableBrandShapeTest
    UserPanesTest HostedServicePanesTest
    Walks/CallRowTest)
  set(lumiq_script "")
  foreach(lumiq_suite IN LISTS lumiq_suites)
    set(lumiq_cost "")
    set(lumiq_per_process ${lumiq_tests_per_process})
    list(FIND lumiq_long_suites "${lumiq_suite}" lumiq_long)
    if(lumiq_long GREATER -1)
      set(lumiq_cost " COST 1000")
      set(lumiq_per_process 1)
    endif()
    set(lumiq_batch "")
    set(lumiq_number 0)
    set(lumiq_tests "${lumiq_tests_of_${lumiq_suite}}")
    list(LENGTH lumiq_tests lumiq_count)
    foreach(lumiq_test IN LISTS lumiq_tests)
      list(APPEND lumiq_batch "${lumiq_test}")
      list(LENGTH lumiq_batch lumiq_size)
      math(EXPR lumiq_count "${lumiq_count} - 1")
      if(lumiq_size EQUAL lumiq_per_process OR lumiq_count EQUAL 0)
        math(EXPR lumiq_number "${lumiq_number} + 1")
        set(lumiq_name "${lumiq_suite}")
        if(lumiq_per_process EQUAL 1)
          set(lumiq_name "${lumiq_test}")
        elseif(lumiq_number GREATER 1)
          set(lumiq_name "${lumiq_suite}#${lumiq_number}")
        endif()
        list(JOIN lumiq_batch ":" lumiq_filter)
        string(APPEND lumiq_script
          "add_test([==[${lumiq_name}]==] [==[${lumiq_test_executable}]==] "
          "[==[--gtest_filter=${lumiq_filter}]==])\n"
          "set_tests_properties([==[${lumiq_name}]==] PROPERTIES "
          "WORKING_DIRECTORY [==[${lumiq_test_working_dir}]==] "
          "ENVIRONMENT [==[${lumiq_test_environment}]==]${lumiq_cost})\n")
        set(lumiq_batch "")
      endif()
    endforeach()
  endforeach()
  file(WRITE "${lumiq_batches_file}" "${lumiq_script}")
endif()
include("${lumiq_batches_file}")
