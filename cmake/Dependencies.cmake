# Finds every library the project uses. A missing one stops the configure
# step with a message that names the script which installs it.
set(KVR_DEPS_CACHE "/var/cache/velmora-kavrel" CACHE PATH "Where scripts/bootstrap keeps the SDL3 build")
list(PREPEND CMAKE_PREFIX_PATH "${KVR_DEPS_CACHE}/sdl3")

function(kvr_require found what)
    if(NOT ${found})
        message(FATAL_ERROR
            "${what} was not found. Install the project's dependencies with "
            "'sudo scripts/bootstrap' (Debian 12), then configure again.")
    endif()
endfunction()

find_package(PkgConfig QUIET)
kvr_require(PkgConfig_FOUND "pkg-config")

find_package(fmt QUIET)
kvr_require(fmt_FOUND "libfmt (libfmt-dev)")
find_package(nlohmann_json 3.11 QUIET)
kvr_require(nlohmann_json_FOUND "nlohmann json (nlohmann-json3-dev)")
find_package(glm QUIET)
kvr_require(glm_FOUND "glm (libglm-dev)")
find_path(KVR_STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH)
kvr_require(KVR_STB_INCLUDE_DIR "stb headers (libstb-dev)")
# The picture decoder: stb_image 2.28 or later, which checks the symbols of
# damaged JPEG data (Debian 12 has 2.27). scripts/bootstrap puts it here.
find_path(KVR_STB_IMAGE_INCLUDE_DIR stb_image.h PATHS "${KVR_DEPS_CACHE}/stb" NO_DEFAULT_PATH NO_CACHE)
kvr_require(KVR_STB_IMAGE_INCLUDE_DIR "stb_image 2.28 or later (fetched by scripts/bootstrap)")
file(STRINGS "${KVR_STB_IMAGE_INCLUDE_DIR}/stb_image.h" kvr_stb_image_version LIMIT_COUNT 1 REGEX "stb_image - v[0-9.]+")
string(REGEX MATCH "v([0-9]+)\\.([0-9]+)" kvr_stb_image_version "${kvr_stb_image_version}")
if(NOT kvr_stb_image_version OR CMAKE_MATCH_1 LESS 2 OR (CMAKE_MATCH_1 EQUAL 2 AND CMAKE_MATCH_2 LESS 28))
    message(FATAL_ERROR "${KVR_STB_IMAGE_INCLUDE_DIR}/stb_image.h is older than 2.28; run 'sudo scripts/bootstrap'")
endif()
add_library(kvr_stb INTERFACE)
target_include_directories(kvr_stb SYSTEM INTERFACE ${KVR_STB_IMAGE_INCLUDE_DIR} ${KVR_STB_INCLUDE_DIR})

find_package(LibArchive QUIET)
kvr_require(LibArchive_FOUND "libarchive (libarchive-dev)")

# ODE: Debian builds it in double precision; the precision define comes from
# its pkg-config file, never by hand.
pkg_check_modules(ODE QUIET IMPORTED_TARGET ode)
kvr_require(ODE_FOUND "ODE (libode-dev)")
# ode.pc names the precision (dDOUBLE or dSINGLE); ODE's precision.h turns
# dIDEDOUBLE / dIDESINGLE into that define without redefining it.
pkg_get_variable(KVR_ODE_PRECISION ode precision)
if(KVR_ODE_PRECISION STREQUAL "dDOUBLE")
    set_property(TARGET PkgConfig::ODE APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS dIDEDOUBLE)
elseif(KVR_ODE_PRECISION STREQUAL "dSINGLE")
    set_property(TARGET PkgConfig::ODE APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS dIDESINGLE)
else()
    message(FATAL_ERROR "ode.pc names no known precision ('${KVR_ODE_PRECISION}')")
endif()

pkg_check_modules(FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
kvr_require(FFMPEG_FOUND "FFmpeg development libraries (libavformat-dev, libavcodec-dev, libswscale-dev, libswresample-dev)")
pkg_check_modules(MPG123 QUIET IMPORTED_TARGET libmpg123)
kvr_require(MPG123_FOUND "mpg123 (libmpg123-dev)")
pkg_check_modules(FONTCONFIG QUIET IMPORTED_TARGET fontconfig)
kvr_require(FONTCONFIG_FOUND "fontconfig (libfontconfig-dev)")

find_package(SDL3 QUIET CONFIG)
kvr_require(SDL3_FOUND "SDL3 (built from source by scripts/bootstrap)")
find_package(SDL3_ttf QUIET CONFIG)
kvr_require(SDL3_ttf_FOUND "SDL3_ttf (built from source by scripts/bootstrap)")

find_package(OpenGL QUIET COMPONENTS OpenGL EGL)
kvr_require(OpenGL_OpenGL_FOUND "OpenGL (libgl-dev)")
find_package(GLEW QUIET)
kvr_require(GLEW_FOUND "GLEW (libglew-dev)")
find_package(Vulkan QUIET)
kvr_require(Vulkan_FOUND "Vulkan (libvulkan-dev)")
find_program(KVR_GLSLC glslc)
kvr_require(KVR_GLSLC "glslc")

if(KVR_BUILD_LAUNCHER)
    find_package(Qt6 QUIET COMPONENTS Core Gui Widgets Network)
    kvr_require(Qt6_FOUND "Qt 6 (qt6-base-dev)")
endif()
if(KVR_BUILD_TESTS)
    find_package(GTest QUIET)
    kvr_require(GTest_FOUND "GoogleTest (libgtest-dev, libgmock-dev)")
endif()
if(KVR_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    kvr_require(benchmark_FOUND "Google Benchmark (libbenchmark-dev)")
    # Benchmark-only: the model readers are compared with the Open Asset Import Library.
    find_package(assimp QUIET CONFIG)
    kvr_require(assimp_FOUND "the Open Asset Import Library (libassimp-dev)")
endif()
