# Regenerates the UI movies into OUT with make_ui_movies and compares each
# with data/ui byte for byte, then plays each shipped movie with movie_run:
# its first frame traces "<movie>: show". -DTOOL, -DRUN, -DOUT, -DDATA.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} ${OUT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_ui_movies exited with ${rc}: ${err}")
endif()
foreach(movie title menu loading dialog hud pause)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${movie}.gmv ${DATA}/${movie}.gmv
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "data/ui/${movie}.gmv differs from what make_ui_movies writes: run make_ui_movies data/ui")
  endif()
  execute_process(COMMAND ${RUN} --frames 2 ${DATA}/${movie}.gmv
                  OUTPUT_VARIABLE traces ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT traces STREQUAL "${movie}: show\n")
    message(FATAL_ERROR "movie_run on ${movie}.gmv exited with ${rc} and printed:\n${traces}\n${err}")
  endif()
endforeach()
