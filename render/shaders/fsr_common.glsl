// Helpers of the upscaler stand-in's compute shaders: clamped texel reads
// and bilinear reads in pixel coordinates (pixel centres at +0.5), done by
// hand so that every GPU weighs the texels alike.
#extension GL_GOOGLE_include_directive : enable

layout(set = 0, binding = SAMPLER_BINDING) uniform sampler s_point_clamp;

vec4 fetch_clamped(texture2D image, ivec2 size, ivec2 p) {
    return texelFetch(sampler2D(image, s_point_clamp), clamp(p, ivec2(0), size - 1), 0);
}

vec4 bilinear(texture2D image, ivec2 size, vec2 position) {
    vec2 f = position - 0.5;
    vec2 base = floor(f);
    vec2 t = f - base;
    ivec2 i = ivec2(base);
    vec4 top = mix(fetch_clamped(image, size, i), fetch_clamped(image, size, i + ivec2(1, 0)), t.x);
    vec4 bottom = mix(fetch_clamped(image, size, i + ivec2(0, 1)), fetch_clamped(image, size, i + ivec2(1, 1)), t.x);
    return mix(top, bottom, t.y);
}
