# 64-bit Windows from Debian's mingw-w64 (the POSIX-threads variant, for
# std::thread and std::jthread). The libraries Debian does not ship for mingw
# are cross-built by tools/windows-deps.sh into LUMORA_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# Dependencies come from the cross-built prefix and the mingw sysroot, never
# from the build machine's own /usr.
set(LUMORA_WINDOWS_PREFIX "" CACHE PATH "Prefix of the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${LUMORA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CMake's compiler checks read this file again inside the same process
# without the cache, so the prefix is unset there: the environment they share
# with the real configure must not be overwritten then.
if(LUMORA_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${LUMORA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# One self-contained executable each: the C and C++ runtimes and winpthreads
# linked in, so Wine (and a shop's machine) needs no mingw DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Cross-built test programs run under Wine.
find_program(LUMORA_WINE NAMES wine64 wine)
if(LUMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMORA_WINE})
endif()
