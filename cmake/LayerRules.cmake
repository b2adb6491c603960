# Reads the layer table (Layering.cmake) and answers questions about it. Used
# by the build (DraskTargets.cmake) and by the include check
# (CheckLayering.cmake, in script mode), so both read the same table.

set(DRASK_LAYER_NAMES)

# drask_layer(<library> <folder> [<library it may use>...])
macro(drask_layer name dir)
  if("${name}" IN_LIST DRASK_LAYER_NAMES)
    message(FATAL_ERROR "Layering.cmake: ${name} is listed twice")
  endif()
  set(DRASK_LAYER_ALLOWED_${name})
  foreach(_dep ${ARGN})
    # Only layers listed earlier: the table can hold no cycle.
    if(NOT _dep IN_LIST DRASK_LAYER_NAMES)
      message(FATAL_ERROR "Layering.cmake: ${name} uses ${_dep}, which is not listed above it")
    endif()
    list(APPEND DRASK_LAYER_ALLOWED_${name} ${_dep} ${DRASK_LAYER_ALLOWED_${_dep}})
  endforeach()
  if(DRASK_LAYER_ALLOWED_${name})
    list(REMOVE_DUPLICATES DRASK_LAYER_ALLOWED_${name})
  endif()
  set(DRASK_LAYER_DIR_${name} ${dir})
  list(APPEND DRASK_LAYER_NAMES ${name})
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/Layering.cmake)

# The layer whose folder holds `path` (relative to the source root); the
# deepest folder wins. Empty when no layer holds it.
function(drask_layer_of_path out path)
  set(_best "")
  set(_best_length 0)
  foreach(_layer ${DRASK_LAYER_NAMES})
    set(_dir ${DRASK_LAYER_DIR_${_layer}})
    string(LENGTH "${_dir}" _length)
    if((path STREQUAL _dir OR path MATCHES "^${_dir}/") AND _length GREATER _best_length)
      set(_best ${_layer})
      set(_best_length ${_length})
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

# True when code of layer `from` may use layer `to`.
function(drask_layer_allows out from to)
  if(from STREQUAL to OR to IN_LIST DRASK_LAYER_ALLOWED_${from})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
