# add_executable(bench_audio ...) linking benchmark::benchmark
