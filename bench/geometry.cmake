# add_executable(bench_geometry ...) linking benchmark::benchmark
