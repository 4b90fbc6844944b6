# The gateway program: the gateway layer driven by the Qt event loop, with the simulated OPC
# server's client as its OPC server factory, and the tray icon and dialogs where there is a display.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)

# The event-loop seam served by Qt, a library of its own so that its timers are tested alone.
add_library(velkaro_qt_event_loop STATIC qt_event_loop.cpp)
target_include_directories(velkaro_qt_event_loop PUBLIC ${root})
target_link_libraries(velkaro_qt_event_loop PUBLIC velkaro_base Qt6::Core)

add_executable(velkaro main_linux.cpp command_line.cpp stderr_notice.cpp version_note.cpp)
target_link_libraries(velkaro PRIVATE velkaro_qt_event_loop velkaro_ui_qt velkaro_ui velkaro_gateway velkaro_opc_sim
                                      Qt6::Widgets Qt6::Core)
target_compile_definitions(velkaro PRIVATE VELKARO_VERSION="${PROJECT_VERSION}")
set_target_properties(velkaro PROPERTIES AUTOMOC OFF)
# Beside the executable: the picture of the desktop entries (--autostart, --menu-entry).
set(entry_icon ${CMAKE_CURRENT_BINARY_DIR}/velkaro.png)
add_custom_command(OUTPUT ${entry_icon}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/ui/qt/pictures/tray-0-64.png ${entry_icon}
  DEPENDS ${PROJECT_SOURCE_DIR}/ui/qt/pictures/tray-0-64.png)
add_custom_target(velkaro_entry_icon ALL DEPENDS ${entry_icon})
add_dependencies(velkaro velkaro_entry_icon)
