# kvr_embed_spirv(<target> HEADER <render/xxx.h> NAMESPACE <ns> SHADERS <file=Symbol>...)
# Compiles each GLSL stage of the calling folder to SPIR-V for Vulkan 1.3
# with glslc, validates it with spirv-val and embeds the words as
#   inline constexpr uint32_t <Symbol>[] = {...};
# in the generated header <HEADER> (included as "<HEADER>") of <target>.
# The stage comes from the file's extension (.vert, .frag, .comp, ...).
# Extra glslc options (for example -DRAY_QUERY) may follow OPTIONS.
set(KVR_SPIRV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SpirvEmbed.cmake)

function(kvr_embed_spirv target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;NAMESPACE" "SHADERS;OPTIONS;DEPENDS")
    kvr_find(glslc)
    find_program(KVR_SPIRV_VAL spirv-val)
    kvr_require(KVR_SPIRV_VAL "spirv-val (spirv-tools)")

    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/spirv)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/include/${arg_HEADER})
    set(binaries "")
    set(entries "")
    foreach(entry IN LISTS arg_SHADERS)
        string(REPLACE "=" ";" parts "${entry}")
        list(GET parts 0 file)
        list(GET parts 1 symbol)
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        set(binary ${out_dir}/${symbol}.spv)
        add_custom_command(
            OUTPUT ${binary}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND ${KVR_GLSLC} --target-env=vulkan1.3 -O ${arg_OPTIONS}
                    -MD -MF ${binary}.d -o ${binary} ${source}
            COMMAND ${KVR_SPIRV_VAL} --target-env vulkan1.3 ${binary}
            DEPENDS ${source} ${arg_DEPENDS}
            DEPFILE ${binary}.d
            COMMENT "Compiling and validating ${file} as SPIR-V")
        list(APPEND binaries ${binary})
        list(APPEND entries "${binary}=${symbol}")
    endforeach()
    string(REPLACE ";" "|" entry_text "${entries}")
    add_custom_command(
        OUTPUT ${header}
        COMMAND ${CMAKE_COMMAND} "-DENTRIES=${entry_text}" -DHEADER=${header}
                -DNAMESPACE=${arg_NAMESPACE} -P ${KVR_SPIRV_EMBED_SCRIPT}
        DEPENDS ${binaries} ${KVR_SPIRV_EMBED_SCRIPT}
        COMMENT "Embedding SPIR-V into ${arg_HEADER}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "${arg_HEADER}" stem)
    add_custom_target(${target}_${stem} DEPENDS ${header})
    add_dependencies(${target} ${target}_${stem})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/include)
endfunction()
