# Runs one fuzz target over its seed inputs from a fixed seed, with an empty folder for what it
# finds. By default it tries a fixed number of inputs, so every machine, fast or slow, tries
# the same ones and gives the same verdict; LUMIQ_FUZZ_SECONDS in the environment runs it for
# that long instead (a longer sweep, whose inputs depend on the machine's speed).
#   cmake -DFUZZER=<program> -DSEEDS=<seed folder> -DWORK=<work folder> -DRUNS=<n> -P RunFuzzer.cmake
if(DEFINED ENV{LUMIQ_FUZZ_SECONDS})
  set(limit -max_total_time=$ENV{LUMIQ_FUZZ_SECONDS})
else()
  set(limit -runs=${RUNS})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found ${WORK}/tmp)
# A target's own files go into the run's folder, never into a fixed one of the system's.
set(ENV{TMPDIR} ${WORK}/tmp)
execute_process(
  COMMAND ${FUZZER} -seed=1 ${limit} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/found ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is kept in ${WORK}/")
endif()
