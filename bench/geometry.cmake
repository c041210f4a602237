add_executable(bench_geometry ${CMAKE_CURRENT_LIST_DIR}/geometry/SdfBench.cpp)
target_link_libraries(bench_geometry PRIVATE sonotouch::geometry benchmark::benchmark benchmark::benchmark_main)

# OpenVDB's trilinear sampler on the same grid, for comparison, when it is installed.
# Found by hand: its own find module insists on Boost parts the sampler never needs.
find_path(SONOTOUCH_OPENVDB_INCLUDE openvdb/openvdb.h)
find_library(SONOTOUCH_OPENVDB_LIB openvdb)
find_library(SONOTOUCH_TBB_LIB tbb)
find_library(SONOTOUCH_IMATH_LIB NAMES Imath Imath-3_1)
find_path(SONOTOUCH_BOOST_INCLUDE boost/numeric/conversion/conversion_traits.hpp)
if(SONOTOUCH_OPENVDB_INCLUDE AND SONOTOUCH_OPENVDB_LIB AND SONOTOUCH_TBB_LIB AND SONOTOUCH_BOOST_INCLUDE
   AND SONOTOUCH_IMATH_LIB)
  target_include_directories(bench_geometry SYSTEM PRIVATE ${SONOTOUCH_OPENVDB_INCLUDE})
  target_link_libraries(bench_geometry PRIVATE ${SONOTOUCH_OPENVDB_LIB} ${SONOTOUCH_TBB_LIB} ${SONOTOUCH_IMATH_LIB})
  target_compile_definitions(bench_geometry PRIVATE SONOTOUCH_WITH_OPENVDB)
else()
  message(STATUS "OpenVDB not found: bench_geometry runs without the comparison")
endif()
