# Cross-compiles the Windows build with Debian's MinGW-w64 for x86-64, and
# runs its tests under Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-windows
# builds build-windows/quenwick.exe and its tests, with SQLite made from
# Debian's source in build-sqlite/. That needs the packages scripts/build-windows
# installs, and googletest for the tests (-DQUENWICK_TESTS=OFF leaves them
# out). The tests run in a Wine prefix that tests/wine/make-prefix makes:
#   tests/wine/make-prefix DIR
#   WINEPREFIX=DIR ctest --test-dir build-windows
#   tests/wine/drop-prefix DIR
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: its libstdc++ and winpthread link in statically,
# so an executable needs no DLL beyond those of Windows.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable stands alone, tests included: Wine then needs no search
# path for the compiler's runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# add_test runs a target through the Wine runner, in the prefix that
# WINEPREFIX names (tests/wine/make-prefix makes one).
get_filename_component(_quenwick_wine_run "${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_quenwick_wine_run}")
