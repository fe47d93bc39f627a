# 64-bit Windows with MinGW-w64.
set(KELVANORIX_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
