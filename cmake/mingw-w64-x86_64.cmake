# Cross-builds the Windows x64 console program with MinGW-w64 from a Debian host:
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
# The C and C++ run time and the threads library are linked in statically, so
# vnw.exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)

# The posix thread model gives std::thread and std::mutex.
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The small code model: the program's global data is reached directly, not
# through a .refptr pointer (the medium model's default for data that might
# come from a DLL), which saves a load on each use of a global such as the
# object region's base in the executor loop. All the data vnw.exe reads lies
# in itself: what it takes from system DLLs goes through their import
# pointers, and the link leaves no pseudo-relocation that would need more.
set(CMAKE_C_FLAGS_INIT "-mcmodel=small")
set(CMAKE_CXX_FLAGS_INIT "-mcmodel=small")

# The tests run the program under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
