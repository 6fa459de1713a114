# Turns the GLSL sources into C++ string constants (run with cmake -P at
# build time) and writes the OpenGL mesh fragment stage joined from its
# pieces, so that it can be validated as one text.
#   SOURCE_DIR: this folder; HEADER: the header to write; JOINED: the joined
#   fragment stage to write.
set(kvr_shaders
    "mesh.vert=kMeshVert"
    "mesh_gl_header.glsl=kMeshGlHeader"
    "water.glsl=kWaterPiece"
    "enhanced.glsl=kEnhancedPiece"
    "mesh_main.glsl=kMeshMain"
    "quad.vert=kQuadVert"
    "quad.frag=kQuadFrag")

set(text "// Generated from render/shaders by embed.cmake; do not edit.\n#pragma once\n\nnamespace kvr::shaders {\n")
foreach(entry ${kvr_shaders})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 name)
    file(READ "${SOURCE_DIR}/${file}" body)
    string(FIND "${body}" ")glsl\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${file} holds the raw-string delimiter )glsl\"")
    endif()
    string(APPEND text "\n// ${file}\ninline constexpr char ${name}[] = R\"glsl(${body})glsl\";\n")
    set(body_${name} "${body}")
endforeach()
string(APPEND text "\n}  // namespace kvr::shaders\n")

# Write only on change, so that a touched but equal source rebuilds nothing.
set(old "")
if(EXISTS "${HEADER}")
    file(READ "${HEADER}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${HEADER}" "${text}")
endif()
file(WRITE "${JOINED}" "${body_kMeshGlHeader}${body_kWaterPiece}${body_kEnhancedPiece}${body_kMeshMain}")
