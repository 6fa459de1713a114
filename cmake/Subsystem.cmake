# kvr_add_subsystem(<target> [EXCLUDE <file>...]): one static library per
# subsystem, made of every .cpp in the calling folder but the excluded ones.
# Headers are included from the repository root as "<subsystem>/<file>.h". A
# subsystem without sources yet still gets a static library (from a generated
# empty unit) so that dependants can link against it; the unit is written only
# when its text changes, so a configure step alone rebuilds nothing.
function(kvr_add_subsystem target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(excluded IN LISTS arg_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    if(NOT sources)
        set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
        file(CONFIGURE OUTPUT ${placeholder} CONTENT "// ${target} has no sources yet.\n")
        set(sources ${placeholder})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
