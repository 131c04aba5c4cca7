# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 libraries of a multiarch system (libgtest-dev:arm64); the programs and the tests run
# under qemu-user, which ctest and the test discovery call for every test program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross toolchain's own C library and loader live here; the arm64 packages of the system
# put their libraries and CMake files under /usr/lib/aarch64-linux-gnu.
set(VEXIL_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${VEXIL_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(VEXIL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VEXIL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXIL_QEMU_AARCH64} -L ${VEXIL_AARCH64_SYSROOT})
endif()
