# The 64-bit Windows code compiled by Clang against Debian's MinGW-w64 headers and GCC's C++ library
# headers for them, under Clang's thread-safety analysis (-Wthread-safety): the code that only
# Windows builds gets the lock checks the rest gets in the thread-safety build. The objects are
# compiled and checked, never linked (Clang finds no MinGW-w64 runtime of GCC's to link with), so
# each link only marks its output made (compile-only-rules.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR /usr/bin/${triple}-ar)
set(CMAKE_RANLIB /usr/bin/${triple}-ranlib)

# Clang looks for GCC's C++ headers of this target where Debian does not keep them.
file(GLOB gcc_cxx_headers LIST_DIRECTORIES true /usr/lib/gcc/${triple}/*-posix/include/c++)
list(GET gcc_cxx_headers 0 gcc_cxx_headers)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${gcc_cxx_headers} -isystem ${gcc_cxx_headers}/${triple} -Wthread-safety")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Compiled, not linked: the compiler checks need no program, and each link marks its output made.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/compile-only-rules.cmake)
