# Windows: the gateway layer driven by the Win32 message loop, with COM OPC DA servers and the
# native operator interface. A GUI program (no console window), with its icon, manifest and
# version resource; the version is the project's.
string(REPLACE "." "," version_commas ${PROJECT_VERSION})
add_executable(velkaro WIN32 main_windows.cpp command_line.cpp console_output.cpp stderr_notice.cpp
                             win32_event_loop.cpp velkaro.rc)
target_include_directories(velkaro PRIVATE ${root})
target_link_libraries(velkaro PRIVATE velkaro_ui_win32 velkaro_ui velkaro_gateway velkaro_opc_com user32)
target_compile_definitions(velkaro PRIVATE $<$<COMPILE_LANGUAGE:CXX>:VELKARO_VERSION="${PROJECT_VERSION}">)
set_source_files_properties(velkaro.rc PROPERTIES
  COMPILE_DEFINITIONS "VELKARO_VERSION=\\\"${PROJECT_VERSION}\\\";VELKARO_VERSION_COMMAS=${version_commas}"
  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/velkaro.manifest;${CMAKE_CURRENT_SOURCE_DIR}/velkaro.ico;${VELKARO_UI_WIN32_PICTURES}")

