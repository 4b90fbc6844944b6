# Makes the setup program (cmake -P, from the target velkaro_setup of windows_package.cmake): the
# 64-bit build's installed files, stripped, staged in STAGE/64, the 32-bit build's in STAGE/32
# where BUILD32 holds a built velkaro.exe, and makensis run on NSI with them.
#   -DBUILD64= -DBUILD32= -DSTAGE= -DNSI= -DMAKENSIS= -DVERSION= -DOUTFILE= -DICON=
file(REMOVE_RECURSE ${STAGE})
set(defines -DVERSION=${VERSION} -DSTAGE64=${STAGE}/64 -DOUTFILE=${OUTFILE} -DICON=${ICON})
set(builds 64)
if(EXISTS ${BUILD32}/cmake_install.cmake AND EXISTS ${BUILD32}/program/velkaro.exe)
  list(APPEND builds 32)
  list(APPEND defines -DSTAGE32=${STAGE}/32)
else()
  message(STATUS "No 32-bit build in ${BUILD32}: the setup program offers the 64-bit one alone")
endif()
foreach(bits IN LISTS builds)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD${bits}} --prefix ${STAGE}/${bits} --strip
                  OUTPUT_QUIET RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "Staging the ${bits}-bit build from ${BUILD${bits}} failed")
  endif()
endforeach()
execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 ${defines} ${NSI} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "makensis failed on ${NSI}")
endif()
