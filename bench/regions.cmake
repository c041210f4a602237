add_executable(bench_vertex_distance ${CMAKE_CURRENT_SOURCE_DIR}/geometry/VertexDistanceBench.cpp)
target_link_libraries(bench_vertex_distance PRIVATE sonotouch::geometry benchmark::benchmark benchmark::benchmark_main)
