# kvr_add_subsystem(<target>): one static library per subsystem, made of every
# .cpp in the calling folder. Headers are included from the repository root as
# "<subsystem>/<file>.h". A subsystem without sources yet still gets a static
# library (from a generated empty unit) so that dependants can link against it.
function(kvr_add_subsystem target)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
        file(WRITE ${placeholder} "// ${target} has no sources yet.\n")
        set(sources ${placeholder})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
