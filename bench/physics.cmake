# Physics queries against peers: Embree for mesh ray casts, Bullet for convex distance.
find_package(embree 3 CONFIG QUIET)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BULLET QUIET IMPORTED_TARGET bullet)
endif()
add_executable(bench_physics
  ${CMAKE_CURRENT_LIST_DIR}/physics/MeshRaycastBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics/InsideTestBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics/HullDistanceBench.cpp)
target_link_libraries(bench_physics PRIVATE sonotouch::geometry sonotouch::platform benchmark::benchmark
  benchmark::benchmark_main)
target_compile_definitions(bench_physics PRIVATE SONOTOUCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(embree_FOUND)
  target_link_libraries(bench_physics PRIVATE embree)
  target_compile_definitions(bench_physics PRIVATE SONOTOUCH_BENCH_EMBREE=1)
endif()
if(BULLET_FOUND)
  target_link_libraries(bench_physics PRIVATE PkgConfig::BULLET)
  target_compile_definitions(bench_physics PRIVATE SONOTOUCH_BENCH_BULLET=1)
endif()
