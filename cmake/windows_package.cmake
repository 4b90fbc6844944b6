# What a Windows user downloads, both with the gateway, its operator's manual (with its pictures in it), a
# short operator's text (README.txt), the example configuration pair, and, for a trial without an
# OPC server, the simulated OPC server and the proxy/stub DLL of the OPC interfaces:
#   - velkaro-<version>-setup.exe, the setup program (target velkaro_setup, built with the rest;
#     cmake/velkaro-setup.nsi), which also offers the 32-bit build of VELKARO_WINDOWS32_BUILD
#     where that build has been made before this one;
#   - velkaro-<version>-win64.zip for those who want no installer: `cpack` in build/windows (in
#     build/windows32 velkaro-<version>-win32.zip).
install(TARGETS velkaro velkaro-opcsim RUNTIME DESTINATION .)
install(TARGETS velkaro-opcps RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/host-a.INI ${PROJECT_SOURCE_DIR}/examples/host-b.INI
              ${PROJECT_SOURCE_DIR}/docs/VELKARO.html
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows-README.txt DESTINATION . RENAME README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)  # the debug information stays in the build
set(CPACK_PACKAGE_NAME velkaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME velkaro-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME velkaro-${PROJECT_VERSION}-win32)
endif()
include(CPack)

# The setup program is made by the 64-bit build alone; a 32-bit build only supplies its programs.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()

find_program(VELKARO_MAKENSIS makensis REQUIRED)
set(VELKARO_WINDOWS32_BUILD ${PROJECT_SOURCE_DIR}/build/windows32 CACHE PATH
    "The 32-bit Windows build whose programs the setup program offers as well (left out where it is not built)")
set(setup ${PROJECT_BINARY_DIR}/velkaro-${PROJECT_VERSION}-setup.exe)
set(setup_sources ${PROJECT_SOURCE_DIR}/cmake/velkaro-setup.nsi ${PROJECT_SOURCE_DIR}/cmake/windows_setup.cmake
                  ${PROJECT_SOURCE_DIR}/docs/VELKARO.html ${PROJECT_SOURCE_DIR}/docs/windows-README.txt
                  ${PROJECT_SOURCE_DIR}/examples/host-a.INI ${PROJECT_SOURCE_DIR}/examples/host-b.INI)
add_custom_command(
  OUTPUT ${setup}
  COMMAND ${CMAKE_COMMAND} -DBUILD64=${PROJECT_BINARY_DIR} -DBUILD32=${VELKARO_WINDOWS32_BUILD}
          -DSTAGE=${PROJECT_BINARY_DIR}/setup-stage -DNSI=${PROJECT_SOURCE_DIR}/cmake/velkaro-setup.nsi
          -DMAKENSIS=${VELKARO_MAKENSIS} -DVERSION=${PROJECT_VERSION} -DOUTFILE=${setup}
          -DICON=${PROJECT_SOURCE_DIR}/program/velkaro.ico -P ${PROJECT_SOURCE_DIR}/cmake/windows_setup.cmake
  DEPENDS velkaro velkaro-opcsim velkaro-opcps ${setup_sources}
  COMMENT "Making the setup program velkaro-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(velkaro_setup ALL DEPENDS ${setup})
