# 32-bit Windows, where long and size_t are 32 bits: Debian's
# g++-mingw-w64-i686-posix, run with wine in a 32-bit prefix (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
