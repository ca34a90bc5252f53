# Builds the Debian package into a folder of its own and checks what it holds: the
# files, the dependencies it names, the desktop entry, the icons' sizes and the manual
# pages; then runs both programs from the unpacked tree, where the snapshot tool must
# find the screen font beside itself and draw exactly what the build's own does.
foreach(list FILES DEPENDS ICON_SIZES)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(faults)

function(run)
  cmake_parse_arguments(RUN "" "OUT;ERR;WHAT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${RUN_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${RUN_WHAT} failed (${status}):\n${out}\n${err}")
  endif()
  if(RUN_OUT)
    set(${RUN_OUT} "${out}" PARENT_SCOPE)
  endif()
  if(RUN_ERR)
    set(${RUN_ERR} "${err}" PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(WHAT "cpack" COMMAND ${CPACK} -G DEB -B ${WORK} --config ${CONFIG})
run(WHAT "dpkg --print-architecture" OUT arch COMMAND dpkg --print-architecture)
string(STRIP "${arch}" arch)
set(deb ${WORK}/tallowmere_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${WORK}/*.deb)
  message(FATAL_ERROR "no ${deb}; made: ${made}")
endif()

# The files.
run(WHAT "dpkg-deb -c" OUT listing COMMAND dpkg-deb -c ${deb})
foreach(path ${FILES})
  string(FIND "${listing}" " ./usr/${path}\n" at)
  if(at EQUAL -1)
    list(APPEND faults "missing: /usr/${path}")
  endif()
endforeach()

# The dependencies.
run(WHAT "dpkg-deb -f" OUT depends COMMAND dpkg-deb -f ${deb} Depends)
foreach(package ${DEPENDS})
  string(REGEX REPLACE " .*" "" name "${package}")
  if(NOT depends MATCHES "(^|, )${name}( |,|\n|$)")
    list(APPEND faults "not a dependency: ${name} (Depends: ${depends})")
  endif()
endforeach()

set(root ${WORK}/root)
run(WHAT "dpkg-deb -x" COMMAND dpkg-deb -x ${deb} ${root})

# The desktop entry, as the desktops' own checker sees it.
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${root}/usr/share/applications/tallowmere.desktop
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "")
    list(APPEND faults "desktop-file-validate: ${out}")
  endif()
else()
  list(APPEND faults "desktop-file-validate not found (desktop-file-utils)")
endif()

# Each PNG icon is as large as its folder says.
foreach(size ${ICON_SIZES})
  set(png ${root}/usr/share/icons/hicolor/${size}x${size}/apps/tallowmere.png)
  if(EXISTS ${png})
    file(READ ${png} header OFFSET 16 LIMIT 8 HEX)
    math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" expected "${expected}")
    string(LENGTH "${expected}" digits)
    while(digits LESS 8)
      string(PREPEND expected "0")
      math(EXPR digits "${digits} + 1")
    endwhile()
    if(NOT header STREQUAL "${expected}${expected}")
      list(APPEND faults "icon ${size}x${size} is not that size: ${header}")
    endif()
  endif()
endforeach()

# The manual pages format without a warning.
find_program(GROFF groff)
foreach(page tallowmere tallowmere-snap)
  set(gz ${root}/usr/share/man/man1/${page}.1.gz)
  if(GROFF AND EXISTS ${gz})
    execute_process(COMMAND gzip -dc ${gz} OUTPUT_FILE ${WORK}/${page}.1)
    execute_process(COMMAND ${GROFF} -K utf8 -man -Tutf8 -ww -z ${WORK}/${page}.1
                    RESULT_VARIABLE status ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      list(APPEND faults "manual page ${page}: ${warnings}")
    endif()
    file(READ ${WORK}/${page}.1 text)
    if(NOT text MATCHES "/usr/share/tallowmere" OR text MATCHES "@")
      list(APPEND faults "manual page ${page} does not name the package's data folder")
    endif()
  endif()
endforeach()

# Both programs from the unpacked tree.
run(WHAT "tallowmere --version" OUT version COMMAND ${root}/usr/bin/tallowmere --version)
if(NOT version STREQUAL "tallowmere ${VERSION}\n")
  list(APPEND faults "tallowmere --version printed: ${version}")
endif()
set(actions open=${root}/usr/share/tallowmere/examples/demo.bat step step step)
run(WHAT "the unpacked tallowmere-snap"
    COMMAND ${root}/usr/bin/tallowmere-snap --png ${WORK}/unpacked.png ${actions})
run(WHAT "the build's tallowmere-snap"
    COMMAND ${SNAP} --png ${WORK}/built.png open=${DEMO} step step step)
file(SHA256 ${WORK}/unpacked.png unpacked)
file(SHA256 ${WORK}/built.png built)
if(NOT unpacked STREQUAL built)
  list(APPEND faults "the unpacked tallowmere-snap draws otherwise than the build's "
                     "(its screen font not found beside it?)")
endif()

if(faults)
  string(REPLACE ";" "\n" report "${faults}")
  message(FATAL_ERROR "package ${deb}:\n${report}")
endif()
message(STATUS "package ${deb}: all checks passed")
