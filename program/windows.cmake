# Windows: the gateway layer driven by the Win32 message loop, with COM OPC DA servers. A GUI
# program (no console window), with its icon and version resource.
string(REPLACE "." "," version_commas ${PROJECT_VERSION})
add_executable(velkaro WIN32 main_windows.cpp command_line.cpp message_box_notice.cpp stderr_notice.cpp
                             win32_event_loop.cpp velkaro.rc)
target_include_directories(velkaro PRIVATE ${root})
target_link_libraries(velkaro PRIVATE velkaro_gateway velkaro_opc_com user32)
target_compile_definitions(velkaro PRIVATE VELKARO_VERSION="${PROJECT_VERSION}")
set_source_files_properties(velkaro.rc PROPERTIES COMPILE_DEFINITIONS
  "VELKARO_VERSION=\\\"${PROJECT_VERSION}\\\";VELKARO_VERSION_COMMAS=${version_commas}")
