# Cross build for the controller's processor family: 32-bit big-endian
# PowerPC, with Debian's cross compiler. Test programs run under user-mode
# emulation, so ctest works the same as in a native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)

set(NAND_PPC_SYSROOT /usr/powerpc-linux-gnu CACHE PATH "Target libraries for the emulator")
set(CMAKE_FIND_ROOT_PATH ${NAND_PPC_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L ${NAND_PPC_SYSROOT})
