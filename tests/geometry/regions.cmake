list(APPEND GEOMETRY_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VertexDistanceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InsideTestTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PyramidRegionsTest.cpp)
