# Cross build for 64-bit Windows: the test twin for machines that cannot run
# 32-bit code (the same sources, run under 64-bit Wine).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VARA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
