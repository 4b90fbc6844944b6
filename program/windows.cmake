# Windows: the gateway layer driven by the Win32 message loop, with COM OPC DA servers and the
# native operator interface. A GUI program (no console window), with its icon, manifest and
# version resource; the version is the project's.
string(REPLACE "." "," version_commas ${PROJECT_VERSION})
# The message table of the event source VELKARO in the Windows Event Log (windows_event_log.h).
find_program(VELKARO_WINDMC NAMES x86_64-w64-mingw32-windmc windmc REQUIRED)
set(events ${CMAKE_CURRENT_BINARY_DIR}/events)
add_custom_command(
  OUTPUT ${events}/velkaro_events.h ${events}/velkaro_events.rc ${events}/MSG00409.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${events}
  COMMAND ${VELKARO_WINDMC} -h ${events} -r ${events} ${CMAKE_CURRENT_SOURCE_DIR}/velkaro_events.mc
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/velkaro_events.mc
  COMMENT "Generating the event source's message table from velkaro_events.mc")
# The event-loop seam served by the Win32 message loop, a library of its own so that it is tested
# alone.
add_library(velkaro_win32_event_loop STATIC win32_event_loop.cpp)
target_include_directories(velkaro_win32_event_loop PUBLIC ${root})
target_link_libraries(velkaro_win32_event_loop PUBLIC velkaro_base user32 ws2_32)

add_executable(velkaro WIN32 main_windows.cpp command_line.cpp console_output.cpp stderr_notice.cpp
                             windows_event_log.cpp windows_service.cpp velkaro.rc
                             ${events}/velkaro_events.h ${events}/velkaro_events.rc)
target_include_directories(velkaro PRIVATE ${root} ${events})
target_link_libraries(velkaro PRIVATE velkaro_win32_event_loop velkaro_ui_win32 velkaro_ui velkaro_gateway velkaro_opc_com user32 advapi32)
target_compile_definitions(velkaro PRIVATE $<$<COMPILE_LANGUAGE:CXX>:VELKARO_VERSION="${PROJECT_VERSION}">)
set_source_files_properties(velkaro.rc PROPERTIES
  COMPILE_DEFINITIONS "VELKARO_VERSION=\\\"${PROJECT_VERSION}\\\";VELKARO_VERSION_COMMAS=${version_commas}"
  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/velkaro.manifest;${CMAKE_CURRENT_SOURCE_DIR}/velkaro.ico;${VELKARO_UI_WIN32_PICTURES}")
