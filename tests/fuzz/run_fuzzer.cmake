# One reproducible fuzz run for the test suite: PROGRAM for RUNS executions
# from random seed SEED, starting from the committed seeds in SEEDS. The
# inputs it finds go to SCRATCH, which is emptied first, so that no run
# feeds the next; failing inputs go to ARTIFACTS. Comparison operands are
# not fed back into the mutations (-use_cmp=0): some are file names and time
# stamps, which differ from run to run. Inputs on which the image library
# leaked inside its own reading (the target names them, and they pass) are
# listed in SUMMARY for `make test` to print. SYMBOLIZER names the
# functions in leak reports, without which no leak can be told apart.
if(NOT EXISTS ${PROGRAM})
  message(FATAL_ERROR "${PROGRAM} was not built (make test builds it; by hand: cmake --build BUILD --target fuzz_programs)")
endif()
if(NOT EXISTS "${SYMBOLIZER}")
  message(FATAL_ERROR "llvm-symbolizer is missing (scripts/install-deps.sh installs llvm): "
                      "leak reports could not tell the image library's leaks from ours")
endif()
set(ENV{ASAN_SYMBOLIZER_PATH} ${SYMBOLIZER})
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH} ${ARTIFACTS})
file(GLOB earlier ${ARTIFACTS}/library-leak-*)
if(earlier)
  file(REMOVE ${earlier})
endif()
file(REMOVE ${SUMMARY})
execute_process(
  COMMAND ${PROGRAM} -seed=${SEED} -runs=${RUNS} -use_cmp=0 -timeout=10 -rss_limit_mb=2560
          -max_len=4096 -print_final_stats=1 -artifact_prefix=${ARTIFACTS}/ ${SCRATCH} ${SEEDS}
  RESULT_VARIABLE status)
file(GLOB library_leaks ${ARTIFACTS}/library-leak-*)
list(LENGTH library_leaks count)
if(count GREATER 0)
  get_filename_component(name ${ARTIFACTS} NAME)
  file(WRITE ${SUMMARY}
    "fuzz.${name}: the image library leaked inside its own reading of ${count} rejected inputs "
    "(not ours; allowed): ${ARTIFACTS}/library-leak-*\n")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} found a failing input (status ${status}), see ${ARTIFACTS}")
endif()
