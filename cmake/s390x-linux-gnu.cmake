# Big-endian 64-bit Linux (IBM Z): Debian's g++-s390x-linux-gnu, run with qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
