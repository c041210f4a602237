# sources of this area: list(APPEND PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/File.cpp)
