# 64-bit Windows: Debian's g++-mingw-w64-x86-64-posix, run with wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
