# What a Windows user downloads: `cpack` in build/windows makes velkaro-<version>-win64.zip (in
# build/windows32 velkaro-<version>-win32.zip) with the gateway, the simulated OPC server for a
# trial, the optional proxy/stub DLL of the OPC interfaces, the example configuration pair and the
# README.
install(TARGETS velkaro velkaro-opcsim RUNTIME DESTINATION .)
install(TARGETS velkaro-opcps RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/host-a.INI ${PROJECT_SOURCE_DIR}/examples/host-b.INI
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)  # the debug information stays in the build
set(CPACK_PACKAGE_NAME velkaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_PACKAGE_FILE_NAME velkaro-${PROJECT_VERSION}-win32)
else()
  set(CPACK_PACKAGE_FILE_NAME velkaro-${PROJECT_VERSION}-win64)
endif()
include(CPack)
