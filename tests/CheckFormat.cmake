# Fails when a C++ source or header of the project differs from clang-format's output.
set(patterns "")
foreach(folder base screen playback gui desktop navigation export app tests tools bench)
  list(APPEND patterns ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${patterns})
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format would change:\n${report}")
endif()
