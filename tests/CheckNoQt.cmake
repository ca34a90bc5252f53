# Fails when the program PROGRAM loads a Qt library, as ldd lists what it loads, or when
# ldd cannot list them (then nothing would be checked).
execute_process(COMMAND ldd ${PROGRAM}
  RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE report)
if(NOT status EQUAL 0 OR NOT listed MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd cannot list the libraries of ${PROGRAM}:\n${report}${listed}")
endif()
string(REGEX MATCHALL "[^\n]*libQt[^\n]*" qt "${listed}")
if(qt)
  string(REPLACE ";" "\n" qt "${qt}")
  message(FATAL_ERROR "${PROGRAM} loads Qt:\n${qt}")
endif()
