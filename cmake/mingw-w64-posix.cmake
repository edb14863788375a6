# The part of the MinGW-w64 cross toolchains both builds share (Debian's posix-thread
# compilers); the toolchain files set BRISANE_MINGW_PREFIX and the processor, then include it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${BRISANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRISANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRISANE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BRISANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
