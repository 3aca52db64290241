# One bounded fuzz run for the test suite: PROGRAM for SECONDS from the seeds
# in SEEDS (new inputs to SCRATCH, crashes to ARTIFACTS).
if(NOT EXISTS ${PROGRAM})
  message(FATAL_ERROR "${PROGRAM} was not built (make test builds it; by hand: cmake --build BUILD --target fuzz_programs)")
endif()
execute_process(
  COMMAND ${PROGRAM} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2560
          -max_len=4096 -print_final_stats=1 -artifact_prefix=${ARTIFACTS} ${SCRATCH} ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} found a failing input (status ${status}), see ${ARTIFACTS}")
endif()
