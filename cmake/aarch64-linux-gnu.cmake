# 64-bit ARM Linux, where plain char is unsigned: Debian's g++-aarch64-linux-gnu, run with qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
