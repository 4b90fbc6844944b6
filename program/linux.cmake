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
