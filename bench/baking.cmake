add_executable(bench_bake ${CMAKE_CURRENT_LIST_DIR}/BakeBench.cpp)
target_link_libraries(bench_bake PRIVATE sonotouch::runtime benchmark::benchmark)
target_compile_definitions(bench_bake PRIVATE SONOTOUCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
