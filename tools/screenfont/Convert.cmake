# Converts one PCF bitmap font, gzip-compressed or not, into an OpenType bitmap file
# under a family name of its own: PCF to BDF, JIS codes to Unicode, BDF to OpenType.
# Run with cmake -P; the output appears whole or not at all.
foreach(var INPUT OUTPUT FAMILY WORK GZIP PCF2BDF RECODE FONTTOSFNT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Convert.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${WORK}" "${output_dir}")
set(part "${OUTPUT}.part")
file(REMOVE "${part}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    file(REMOVE "${part}")
    message(FATAL_ERROR "${what} failed (${status}):\n${errors}")
  endif()
endfunction()

if(INPUT MATCHES "\\.gz$")
  execute_process(COMMAND "${GZIP}" -dc "${INPUT}" OUTPUT_FILE "${WORK}/font.pcf"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "decompressing ${INPUT} failed (${status}):\n${errors}")
  endif()
else()
  file(COPY_FILE "${INPUT}" "${WORK}/font.pcf")
endif()
run("pcf2bdf on ${INPUT}" "${PCF2BDF}" -o "${WORK}/font.bdf" "${WORK}/font.pcf")
run("recoding ${INPUT}" "${RECODE}" "${WORK}/font.bdf" "${WORK}/unicode.bdf" "${FAMILY}")
# Byte-aligned, uncropped bitmaps with full metrics: what Qt's font loading reads best.
run("fonttosfnt on ${INPUT}" "${FONTTOSFNT}" -b -c -g 2 -m 2 -o "${part}" "${WORK}/unicode.bdf")
# fonttosfnt reports success even when it could not write the file.
if(EXISTS "${part}")
  file(SIZE "${part}" size)
endif()
if(NOT EXISTS "${part}" OR size EQUAL 0)
  file(REMOVE "${part}")
  message(FATAL_ERROR "fonttosfnt wrote nothing for ${INPUT}")
endif()
file(RENAME "${part}" "${OUTPUT}")
