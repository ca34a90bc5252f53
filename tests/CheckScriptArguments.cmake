# The scripts refuse what they cannot run before they install or build anything:
# tools/fuzz a time that is no number of seconds (libFuzzer would read it as no limit) and
# a target that does not exist, scripts/test and scripts/run any argument, scripts/build
# an option where its folder goes; --help prints the usage. The tools they would go on to
# are stand-ins that fail, so a run that gets that far fails here at once instead of
# installing or building.
set(bin ${WORK}/bin)
set(build ${WORK}/build-fuzz)
file(REMOVE_RECURSE ${WORK})
foreach(tool cmake clang clang++ apt-get dpkg-query sudo)
  file(WRITE ${bin}/${tool} "#!/bin/sh\nexit 97\n")
  file(CHMOD ${bin}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

function(run_script script expected said)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" TLM_FUZZ_BUILD=${build}
            bash ${ROOT}/${script} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "${script} ${ARGN}: status ${status}, not ${expected}:\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${script} ${ARGN} did not say '${said}':\n${out}${err}")
  endif()
  if(EXISTS ${build})
    message(FATAL_ERROR "${script} ${ARGN} made ${build}")
  endif()
endfunction()

run_script(tools/fuzz 0 "usage: tools/fuzz" --help)
run_script(tools/fuzz 0 "usage: tools/fuzz" -h)
run_script(tools/fuzz 2 "not '--zoom'" --zoom)
run_script(tools/fuzz 2 "not 'ten'" ten)
run_script(tools/fuzz 2 "not '0'" 0)
run_script(tools/fuzz 2 "not '-5'" -5)
run_script(tools/fuzz 2 "no fuzz target fuzz_sesion" 20 fuzz_sesion)
foreach(script scripts/test scripts/run)
  run_script(${script} 0 "usage: ${script}" --help)
  run_script(${script} 2 "${script} takes no arguments: --verbose" --verbose)
  run_script(${script} 2 "${script} takes no arguments: --help more" --help more)
endforeach()
run_script(scripts/build 0 "usage: scripts/build" --help)
run_script(scripts/build 2 "the first argument is the build folder, not -DTLM_SANITIZE=ON"
           -DTLM_SANITIZE=ON)
