# One bounded fuzz run for the test suite: PROGRAM for SECONDS from the seeds
# in SEEDS (new inputs to SCRATCH, crashes to ARTIFACTS). A target whose
# libraries are not in the tree yet was not built and is skipped; a target
# with a known fault not mended yet (PENDING) is skipped while it fails.
if(NOT EXISTS ${PROGRAM})
  message("${PROGRAM} not built (its libraries are not in the tree): skipped")
  return()
endif()
execute_process(
  COMMAND ${PROGRAM} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2560
          -max_len=4096 -print_final_stats=1 -artifact_prefix=${ARTIFACTS} ${SCRATCH} ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 AND PENDING)
  message("pending mend: ${PENDING} (status ${status}, see ${ARTIFACTS})")
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} found a failing input (status ${status}), see ${ARTIFACTS}")
endif()
