# Link rules that make no program or library, only mark the output made: for a build that is
# compiled and checked, never linked (clang-mingw-w64-x86_64.cmake). Read after the platform's own
# rules, which it replaces.
foreach(language C CXX)
  set(CMAKE_${language}_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
  set(CMAKE_${language}_CREATE_SHARED_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET>")
  set(CMAKE_${language}_CREATE_SHARED_MODULE "<CMAKE_COMMAND> -E touch <TARGET>")
endforeach()
