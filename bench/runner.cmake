add_executable(bench_runner ${CMAKE_CURRENT_LIST_DIR}/runner/RunBench.cpp)
target_link_libraries(bench_runner PRIVATE sonotouch::runtime nlohmann_json::nlohmann_json benchmark::benchmark)
target_compile_definitions(bench_runner PRIVATE SONOTOUCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(bench_runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
