# How the project finds the libraries it uses. Each folder finds what its own
# targets need, where they are configured, with kvr_find(<name>...), so a build
# that leaves out the game program (KVR_BUILD_GAME=OFF) or the launcher never
# asks for their libraries. A missing library stops the configure step with a
# message that names the script which installs it.
#
# Names: fmt json glm stb libarchive ode sdl3 sdl3_ttf opengl glew vulkan
# glslc fontconfig ffmpeg mpg123 qt6 gtest benchmark assimp.
# Each name gives the imported target(s) written beside it below.
set(KVR_DEPS_CACHE "/var/cache/velmora-kavrel" CACHE PATH "Where scripts/bootstrap keeps the SDL3 build")
list(PREPEND CMAKE_PREFIX_PATH "${KVR_DEPS_CACHE}/sdl3")

function(kvr_require found what)
    if(NOT ${found})
        message(FATAL_ERROR
            "${what} was not found. Install the project's dependencies with "
            "'scripts/bootstrap' run as root (Debian 12; 'sudo scripts/bootstrap' where "
            "sudo is installed), then configure again.")
    endif()
endfunction()

# pkg_check_modules(<prefix> ... IMPORTED_TARGET <modules>) behind the same
# message; gives PkgConfig::<prefix>.
macro(kvr_find_pkg_config prefix what)
    if(NOT TARGET PkgConfig::${prefix})
        find_package(PkgConfig QUIET)
        kvr_require(PkgConfig_FOUND "pkg-config")
        pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${ARGN})
        kvr_require(${prefix}_FOUND "${what}")
    endif()
endmacro()

# find_package(<package> <arguments>...) behind the same message, skipped
# when <target> is already visible here.
macro(kvr_find_package target what package)
    if(NOT TARGET ${target})
        find_package(${package} ${ARGN} QUIET)
        kvr_require(${package}_FOUND "${what}")
    endif()
endmacro()

# Imported targets are visible in the folder that finds them and below, so a
# folder finds each library it links even when a sibling found it already.
# A macro, not a function: find_package's results belong to the caller.
macro(kvr_find)
    foreach(kvr_dependency IN ITEMS ${ARGN})
        if(kvr_dependency STREQUAL "fmt")                      # fmt::fmt
            kvr_find_package(fmt::fmt "libfmt (libfmt-dev)" fmt)
        elseif(kvr_dependency STREQUAL "json")                 # nlohmann_json::nlohmann_json
            kvr_find_package(nlohmann_json::nlohmann_json "nlohmann json (nlohmann-json3-dev)" nlohmann_json 3.11)
        elseif(kvr_dependency STREQUAL "glm")                  # glm::glm
            kvr_find_package(glm::glm "glm (libglm-dev)" glm)
        elseif(kvr_dependency STREQUAL "stb")                  # kvr_stb
            # The picture decoder: stb_image 2.28 or later, which checks the
            # symbols of damaged JPEG data (Debian 12 has 2.27).
            # scripts/bootstrap puts it in the cache folder; the writer comes
            # from Debian's headers.
            if(NOT TARGET kvr_stb)
                find_path(KVR_STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH)
                kvr_require(KVR_STB_INCLUDE_DIR "stb headers (libstb-dev)")
                find_path(KVR_STB_IMAGE_INCLUDE_DIR stb_image.h PATHS "${KVR_DEPS_CACHE}/stb" NO_DEFAULT_PATH NO_CACHE)
                kvr_require(KVR_STB_IMAGE_INCLUDE_DIR "stb_image 2.28 or later (fetched by scripts/bootstrap)")
                file(STRINGS "${KVR_STB_IMAGE_INCLUDE_DIR}/stb_image.h" kvr_stb_image_version
                     LIMIT_COUNT 1 REGEX "stb_image - v[0-9.]+")
                string(REGEX MATCH "v([0-9]+)\\.([0-9]+)" kvr_stb_image_version "${kvr_stb_image_version}")
                if(NOT kvr_stb_image_version OR CMAKE_MATCH_1 LESS 2 OR (CMAKE_MATCH_1 EQUAL 2 AND CMAKE_MATCH_2 LESS 28))
                    message(FATAL_ERROR "${KVR_STB_IMAGE_INCLUDE_DIR}/stb_image.h is older than 2.28; "
                                        "run 'scripts/bootstrap' as root")
                endif()
                # A plain interface library: visible in every folder once made.
                add_library(kvr_stb INTERFACE)
                target_include_directories(kvr_stb SYSTEM INTERFACE ${KVR_STB_IMAGE_INCLUDE_DIR} ${KVR_STB_INCLUDE_DIR})
            endif()
        elseif(kvr_dependency STREQUAL "libarchive")           # LibArchive::LibArchive
            kvr_find_package(LibArchive::LibArchive "libarchive (libarchive-dev)" LibArchive)
        elseif(kvr_dependency STREQUAL "ode")                  # PkgConfig::ODE
            # Debian builds ODE in double precision. ode.pc names the
            # precision (dDOUBLE or dSINGLE); ODE's precision.h turns
            # dIDEDOUBLE / dIDESINGLE into that define without redefining it,
            # so the define never comes from here by hand.
            if(NOT TARGET PkgConfig::ODE)
                kvr_find_pkg_config(ODE "ODE (libode-dev)" ode)
                pkg_get_variable(KVR_ODE_PRECISION ode precision)
                if(KVR_ODE_PRECISION STREQUAL "dDOUBLE")
                    set_property(TARGET PkgConfig::ODE APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS dIDEDOUBLE)
                elseif(KVR_ODE_PRECISION STREQUAL "dSINGLE")
                    set_property(TARGET PkgConfig::ODE APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS dIDESINGLE)
                else()
                    message(FATAL_ERROR "ode.pc names no known precision ('${KVR_ODE_PRECISION}')")
                endif()
            endif()
        elseif(kvr_dependency STREQUAL "sdl3")                 # SDL3::SDL3
            kvr_find_package(SDL3::SDL3 "SDL3 (built from source by scripts/bootstrap)" SDL3 CONFIG)
        elseif(kvr_dependency STREQUAL "sdl3_ttf")             # SDL3_ttf::SDL3_ttf
            kvr_find_package(SDL3_ttf::SDL3_ttf "SDL3_ttf (built from source by scripts/bootstrap)" SDL3_ttf CONFIG)
        elseif(kvr_dependency STREQUAL "opengl")               # OpenGL::OpenGL, OpenGL::EGL
            kvr_find_package(OpenGL::OpenGL "OpenGL (libgl-dev)" OpenGL COMPONENTS OpenGL OPTIONAL_COMPONENTS EGL)
        elseif(kvr_dependency STREQUAL "glew")                 # GLEW::GLEW
            kvr_find_package(GLEW::GLEW "GLEW (libglew-dev)" GLEW)
        elseif(kvr_dependency STREQUAL "vulkan")               # Vulkan::Vulkan
            kvr_find_package(Vulkan::Vulkan "Vulkan (libvulkan-dev)" Vulkan)
        elseif(kvr_dependency STREQUAL "glslc")                # the program KVR_GLSLC
            find_program(KVR_GLSLC glslc)
            kvr_require(KVR_GLSLC "glslc")
        elseif(kvr_dependency STREQUAL "fontconfig")           # PkgConfig::FONTCONFIG
            kvr_find_pkg_config(FONTCONFIG "fontconfig (libfontconfig-dev)" fontconfig)
        elseif(kvr_dependency STREQUAL "ffmpeg")               # PkgConfig::FFMPEG
            kvr_find_pkg_config(FFMPEG
                "FFmpeg development libraries (libavformat-dev, libavcodec-dev, libswscale-dev, libswresample-dev)"
                libavformat libavcodec libswscale libswresample libavutil)
        elseif(kvr_dependency STREQUAL "mpg123")               # PkgConfig::MPG123
            kvr_find_pkg_config(MPG123 "mpg123 (libmpg123-dev)" libmpg123)
        elseif(kvr_dependency STREQUAL "qt6")                  # Qt6::Core, Gui, Widgets, Network
            kvr_find_package(Qt6::Widgets "Qt 6 (qt6-base-dev)" Qt6 COMPONENTS Core Gui Widgets Network)
        elseif(kvr_dependency STREQUAL "gtest")                # GTest::gtest, gmock, gtest_main
            kvr_find_package(GTest::gtest "GoogleTest (libgtest-dev, libgmock-dev)" GTest)
        elseif(kvr_dependency STREQUAL "benchmark")            # benchmark::benchmark, benchmark_main
            kvr_find_package(benchmark::benchmark "Google Benchmark (libbenchmark-dev)" benchmark)
        elseif(kvr_dependency STREQUAL "assimp")               # assimp::assimp
            kvr_find_package(assimp::assimp "the Open Asset Import Library (libassimp-dev)" assimp CONFIG)
        else()
            message(FATAL_ERROR "kvr_find: no dependency named '${kvr_dependency}'")
        endif()
    endforeach()
endmacro()
