# Shared by the two MinGW-w64 toolchain files (posix thread model); the caller
# sets VARA_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VARA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VARA_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VARA_MINGW_TRIPLE})
# The libraries' prefix: the cache variable of this build folder, else the
# environment's (the environment may hold the other arch's).
if(VARA_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${VARA_DEPS}")
elseif(DEFINED ENV{VARA_DEPS})
    list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{VARA_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
