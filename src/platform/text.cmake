# PREPEND: ahead of Pending.cpp in the archive, so the linker takes these definitions
# rather than the weak stand-ins when a program uses only a few of them.
list(PREPEND PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Text.cpp)
