# Fails when a C++ source or header of the project differs from clang-format's output.
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/gui/*.cpp ${ROOT}/gui/*.h
  ${ROOT}/screen/*.cpp ${ROOT}/screen/*.h ${ROOT}/playback/*.cpp ${ROOT}/playback/*.h
  ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h
  ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format would change:\n${report}")
endif()
