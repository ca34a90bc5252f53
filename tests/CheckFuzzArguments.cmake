# tools/fuzz refuses what it cannot run before it builds anything: a time that is no
# number of seconds (libFuzzer would read it as no limit) and a target that does not
# exist; --help prints the usage. cmake and clang are stand-ins that fail, so a run that
# gets as far as building fails here at once instead of building.
set(bin ${WORK}/bin)
set(build ${WORK}/build-fuzz)
file(REMOVE_RECURSE ${WORK})
foreach(tool cmake clang clang++)
  file(WRITE ${bin}/${tool} "#!/bin/sh\nexit 97\n")
  file(CHMOD ${bin}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

function(run_fuzz expected said)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" TLM_FUZZ_BUILD=${build}
            bash ${ROOT}/tools/fuzz ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "tools/fuzz ${ARGN}: status ${status}, not ${expected}:\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tools/fuzz ${ARGN} did not say '${said}':\n${out}${err}")
  endif()
  if(EXISTS ${build})
    message(FATAL_ERROR "tools/fuzz ${ARGN} made ${build}")
  endif()
endfunction()

run_fuzz(0 "usage: tools/fuzz" --help)
run_fuzz(0 "usage: tools/fuzz" -h)
run_fuzz(2 "not '--zoom'" --zoom)
run_fuzz(2 "not 'ten'" ten)
run_fuzz(2 "not '0'" 0)
run_fuzz(2 "not '-5'" -5)
run_fuzz(2 "no fuzz target fuzz_sesion" 20 fuzz_sesion)
