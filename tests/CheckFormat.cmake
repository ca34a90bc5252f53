# Fails when a C++ source or header of the project differs from clang-format's output, and
# when there is no clang-format to ask. Every folder of ROOT is looked at but the hidden
# ones and build trees (build*/, out/, or any with a CMakeCache.txt), so a room added
# later is checked without being named here.
if(NOT CLANG_FORMAT OR NOT EXISTS "${CLANG_FORMAT}")
  message(FATAL_ERROR "clang-format was not found when the build was configured, so the "
                      "formatting cannot be checked: install it (scripts/deps does) and "
                      "configure the build again")
endif()
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
set(patterns "")
foreach(folder ${folders})
  if(IS_DIRECTORY ${ROOT}/${folder} AND NOT folder MATCHES "^(\\.|build|out$)"
     AND NOT EXISTS ${ROOT}/${folder}/CMakeCache.txt)
    list(APPEND patterns ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  endif()
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${patterns})
if(NOT sources)
  message(FATAL_ERROR "no C++ sources found under ${ROOT}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format would change:\n${report}")
endif()
