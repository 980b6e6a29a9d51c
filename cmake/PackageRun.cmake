# run(COMMAND...): runs a command of the packaging scripts
# (PackageStage.cmake, PackageControl.cmake), stopping the packaging with
# its output when it fails; its standard output and error are left in
# _run_out and _run_err.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${_out}${_err}")
  endif()
  set(_run_out "${_out}" PARENT_SCOPE)
  set(_run_err "${_err}" PARENT_SCOPE)
endfunction()
