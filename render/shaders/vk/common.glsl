// Resources shared by the Vulkan stages: the bindless texture array, the
// frame's camera records and the per-draw push constants.

layout(set = 0, binding = 0) uniform sampler2D uTextures[];

struct CameraRecord {
    mat4 view;
    mat4 proj;            // with the upscaler's jitter while upscaling
    vec4 light;           // direction the sun's light travels, normalised
    vec4 ambient;
    vec4 diffuse;
    vec4 fog;             // colour, w > 0.5 when fog is on
    vec4 params;          // fog start, fog end, animation time
    mat4 view_proj;       // without jitter
    mat4 prev_view_proj;  // of the previous upscaled frame, or view_proj
};

layout(std430, set = 0, binding = 1) readonly buffer Cameras {
    CameraRecord cameras[];
};

layout(push_constant) uniform Push {
    mat4 model;       // model matrix; for a quad, the 2-D projection
    vec4 color;       // rgb and alpha
    vec4 uv;          // mesh: offset xy, scale zw; quad: corner (0, 0) xy, corner (1, 1) zw
    vec4 rect;        // quad: x, y, width, height
    uvec4 params;     // texture slot, flags, camera index, relief bits
    mat4 prev_model;  // the object's model matrix in the previous frame
} pc;

const uint kFlagUnlit = 1u;
const uint kFlagSky = 2u;
const uint kFlagRayQuery = 4u;
const uint kFlagWater = 8u;
const uint kFlagClouds = 16u;
