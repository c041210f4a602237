# The WebAssembly build (emscripten, run under node): the engine, the conditions and the runtime
# as one module. What a run needs from outside comes as follows:
# - header-only libraries (GLM, nlohmann-json, CLI11, xxHash, {fmt}, fast_float) from the host's
#   Debian packages, each folder linked alone into an include folder of the build, so that no
#   host C library header reaches the wasm compiler;
# - Qhull and Nettle's SHA-256 compiled here from Debian's source packages of the versions the
#   native build links (scripts/wasm-sources.sh puts them into third_party/debian/);
# - no Assimp (meshes come from the asset cache's copies), no libsndfile (our WAV reader).

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "SONOTOUCH_WASM needs the emscripten toolchain: configure with emcmake cmake")
endif()

set(SONOTOUCH_WASM_SOURCES "${PROJECT_SOURCE_DIR}/third_party/debian" CACHE PATH
    "Qhull and Nettle sources for the wasm build (scripts/wasm-sources.sh)")
set(SONOTOUCH_HOST_INCLUDE "/usr/include" CACHE PATH "Where the host's header-only libraries are")
foreach(src qhull nettle)
  if(NOT EXISTS ${SONOTOUCH_WASM_SOURCES}/${src})
    message(FATAL_ERROR "${SONOTOUCH_WASM_SOURCES}/${src} is missing: run scripts/wasm-sources.sh")
  endif()
endforeach()

set(wasm_include ${PROJECT_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${wasm_include})
foreach(entry glm nlohmann CLI xxhash.h fmt fast_float)
  if(NOT EXISTS ${SONOTOUCH_HOST_INCLUDE}/${entry})
    message(FATAL_ERROR "${SONOTOUCH_HOST_INCLUDE}/${entry} is missing: run WITH_WASM=1 scripts/install-deps.sh")
  endif()
  file(CREATE_LINK ${SONOTOUCH_HOST_INCLUDE}/${entry} ${wasm_include}/${entry} SYMBOLIC)
endforeach()
file(CREATE_LINK ${SONOTOUCH_WASM_SOURCES}/nettle ${wasm_include}/nettle SYMBOLIC)

add_library(sonotouch_host_headers INTERFACE)
target_include_directories(sonotouch_host_headers SYSTEM INTERFACE ${wasm_include})
foreach(alias glm::glm nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${alias} ALIAS sonotouch_host_headers)
endforeach()

# xxHash inlined: the package's library is for the host.
add_library(sonotouch_wasm_xxhash INTERFACE)
target_link_libraries(sonotouch_wasm_xxhash INTERFACE sonotouch_host_headers)
target_compile_definitions(sonotouch_wasm_xxhash INTERFACE XXH_INLINE_ALL)
add_library(PkgConfig::XXHASH ALIAS sonotouch_wasm_xxhash)

# Nettle: only SHA-256, in its portable C form.
set(nettle_dir ${SONOTOUCH_WASM_SOURCES}/nettle)
add_library(sonotouch_wasm_nettle STATIC ${nettle_dir}/sha256.c ${nettle_dir}/sha256-compress.c ${nettle_dir}/write-be32.c)
target_include_directories(sonotouch_wasm_nettle SYSTEM PUBLIC ${wasm_include} PRIVATE ${nettle_dir})
add_library(PkgConfig::NETTLE ALIAS sonotouch_wasm_nettle)

# Qhull's reentrant library, all of its C files as Debian builds libqhull_r.
file(GLOB qhull_sources ${SONOTOUCH_WASM_SOURCES}/qhull/src/libqhull_r/*_r.c)
add_library(sonotouch_wasm_qhull STATIC ${qhull_sources})
target_include_directories(sonotouch_wasm_qhull SYSTEM PUBLIC ${SONOTOUCH_WASM_SOURCES}/qhull/src)
target_compile_options(sonotouch_wasm_qhull PRIVATE -w)
add_library(Qhull::qhull_r ALIAS sonotouch_wasm_qhull)

# A mesh's cached copy names the importer that made it: the wasm build takes the copies the
# native build makes, so it names the same Assimp.
file(GLOB assimp_version_files /usr/lib/*/cmake/assimp-*/assimpConfigVersion.cmake /usr/lib/cmake/assimp-*/assimpConfigVersion.cmake)
set(assimp_VERSION "")
foreach(f ${assimp_version_files})
  file(STRINGS ${f} line REGEX "set\\(PACKAGE_VERSION \"[0-9.]+\"\\)")
  if(line)
    string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" assimp_VERSION "${line}")
    break()
  endif()
endforeach()
set(SONOTOUCH_ASSIMP_VERSION "${assimp_VERSION}" CACHE STRING "The Assimp version of the native build whose asset cache the wasm run reads")
if(SONOTOUCH_ASSIMP_VERSION STREQUAL "")
  message(FATAL_ERROR "cannot tell the native build's Assimp version: give -DSONOTOUCH_ASSIMP_VERSION=")
endif()

# The native build whose asset cache the module reads by default (asset-cache/ beside it).
set(SONOTOUCH_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The native build whose asset cache the wasm run uses")

# Threads: the mixer's streaming thread, the output workers and the parsers' helpers are
# emscripten pthreads; main runs on a pthread of its own, so it may block on them.
set(SONOTOUCH_WASM_COMPILE -pthread -fexceptions)
set(SONOTOUCH_WASM_LINK -pthread -fexceptions -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=12 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=268435456 -sMAXIMUM_MEMORY=4294967296 -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node
    -sTOTAL_STACK=8388608 -sDEFAULT_PTHREAD_STACK_SIZE=8388608)
add_compile_options(${SONOTOUCH_WASM_COMPILE})
add_link_options(${SONOTOUCH_WASM_LINK})
# emscripten's JS passes need Debian's node modules (acorn), which a node from elsewhere does
# not look for.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
