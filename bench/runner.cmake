# add_executable(bench_runner ...) linking benchmark::benchmark
