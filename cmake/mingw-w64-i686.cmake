# Cross build for 32-bit Windows, for plants whose OPC DA server is a 32-bit in-process DLL, which
# loads only into a 32-bit process. These machines run no 32-bit program (the kernel refuses i386
# binaries, and Wine's 32-bit loader with them), so the build is compiled and checked here, never
# run: no test program is built.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gcc.cmake)
