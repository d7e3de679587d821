# Cross-builds 64-bit Windows programs with Debian's mingw-w64 (the posix thread model), linked statically so
# that each .exe runs alone, with no DLL of the compiler's runtime beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GFX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${GFX_MINGW_PREFIX}-g++-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${GFX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# zlib from Debian's libz-mingw-w64-dev, the static library rather than the DLL's import library.
set(ZLIB_USE_STATIC_LIBS ON)
