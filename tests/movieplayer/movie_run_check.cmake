# Runs a movie runner (movie_run or the docs' host example) and compares its
# standard output with a file, byte for byte; a non-zero exit fails too.
# -DTOOL, -DFRAMES, -DMOVIE, -DEXPECTED.
execute_process(COMMAND ${TOOL} --frames ${FRAMES} ${MOVIE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the runner exited with ${rc}: ${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the runner printed:\n${out}\nexpected:\n${expected}")
endif()
