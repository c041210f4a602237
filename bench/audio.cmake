add_executable(bench_audio ${CMAKE_CURRENT_LIST_DIR}/audio/ToneStreamBench.cpp)
target_link_libraries(bench_audio PRIVATE sonotouch::audio benchmark::benchmark)
