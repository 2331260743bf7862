# The common part of the Linux cross toolchains: the including file sets
# CMAKE_SYSTEM_PROCESSOR, and Debian's g++-PROCESSOR-linux-gnu builds for it
# against its libraries in /usr/PROCESSOR-linux-gnu. The build runs what it
# builds for that processor (GoogleTest's listing of the cases) through
# qemu-user, with the target's shared libraries taken from the same folder.
set(CMAKE_SYSTEM_NAME Linux)
set(EDITIONS_CROSS_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${EDITIONS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${EDITIONS_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${EDITIONS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR}-static -L /usr/${EDITIONS_CROSS_TRIPLE})
