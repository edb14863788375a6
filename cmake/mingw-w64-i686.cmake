# Cross-compiling for 32-bit Windows (i686; runs on 32-bit and, under WoW64, on 64-bit Windows) with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(BRISANE_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-posix.cmake)
