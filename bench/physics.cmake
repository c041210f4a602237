# add_executable(bench_physics ...) linking benchmark::benchmark
