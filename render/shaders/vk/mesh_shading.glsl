// Mesh fragment stage, included by mesh.frag and mesh_motion.frag:
// texture, lighting, sea, clouds and fog, shaded as the OpenGL mesh program
// shades them. With MOTION defined it also writes the screen movement since
// the previous frame for the upscaler. With RAY_QUERY defined, draws that
// carry the ray flag cast a shadow ray towards the sun and, on the sea, an
// occlusion ray along the sky reflection, against the frame's shadow casters.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_demote_to_helper_invocation : require
#ifdef RAY_QUERY
#extension GL_EXT_ray_query : require
#endif

#include "common.glsl"
#include "../water.glsl"
#include "../enhanced.glsl"

layout(location = 0) in vec3 vNrm;
layout(location = 1) in vec2 vUv;
layout(location = 2) in float vDist;
layout(location = 3) in vec3 vWorld;
layout(location = 4) in vec4 vClip;
layout(location = 5) in vec4 vPrevClip;

layout(location = 0) out vec4 oColor;
#ifdef MOTION
layout(location = 1) out vec2 oMotion;
#endif

// Horizon colour of the sea and the clouds without fog.
const vec3 kHorizon = vec3(0.62, 0.75, 0.9);

#ifdef RAY_QUERY
layout(set = 0, binding = 2) uniform accelerationStructureEXT uCasters;

// True when any caster lies on the ray between tMin and tMax; the first
// hit ends the search.
bool blocked(vec3 origin, vec3 dir, float tMin, float tMax) {
    rayQueryEXT q;
    rayQueryInitializeEXT(q, uCasters, gl_RayFlagsOpaqueEXT | gl_RayFlagsTerminateOnFirstHitEXT, 0xFF, origin, tMin,
                          dir, tMax);
    while (rayQueryProceedEXT(q)) {
    }
    return rayQueryGetIntersectionTypeEXT(q, true) != gl_RayQueryCommittedIntersectionNoneEXT;
}
#endif

void main() {
    CameraRecord cam = cameras[pc.params.z];
    uint flags = pc.params.y;
    float relief = uintBitsToFloat(pc.params.w);
    uint slot = pc.params.x;
    vec3 eye = -(transpose(mat3(cam.view)) * cam.view[3].xyz);
    vec3 toLight = -normalize(cam.light.xyz);
    float time = cam.params.z;
    bool fogOn = cam.fog.w > 0.5;
    vec3 horizon = fogOn ? cam.fog.rgb : kHorizon;

    vec3 n = dot(vNrm, vNrm) > 0.0 ? normalize(vNrm) : vec3(0.0);
    float sh = 1.0;
    vec4 t;
    if (relief != 0.0) {
        vec2 uv = eg_parallax(uTextures[nonuniformEXT(slot)], vUv, vWorld, eye, relief, vDist, toLight, n, sh);
        t = textureGrad(uTextures[nonuniformEXT(slot)], uv, dFdx(vUv), dFdy(vUv));
    } else if ((flags & kFlagSky) != 0u) {
        // The faces meet edge to edge: each is read as if clamped to its
        // edges, so the opposite edge does not bleed into the seams. The
        // level of detail stays that of the unclamped coordinate.
        vec2 halfTexel = 0.5 / vec2(textureSize(uTextures[nonuniformEXT(slot)], 0));
        t = textureGrad(uTextures[nonuniformEXT(slot)], clamp(vUv, halfTexel, 1.0 - halfTexel), dFdx(vUv), dFdy(vUv));
    } else {
        t = texture(uTextures[nonuniformEXT(slot)], vUv);
    }
    // Dropped, yet still a helper for its neighbours' derivatives.
    if (t.a < 0.5) demote;

    vec3 c = t.rgb * pc.color.rgb;
    bool rays = (flags & kFlagRayQuery) != 0u;
    if ((flags & kFlagWater) != 0u) {
        vec3 b0 = texture(uTextures[nonuniformEXT(slot)], water_uv(vUv, time, 0)).rgb;
        vec3 b1 = texture(uTextures[nonuniformEXT(slot)], water_uv(vUv, time, 1)).rgb;
        float occlusion = 1.0;
#ifdef RAY_QUERY
        if (rays) {
            // Something standing in the reflected sky hides it.
            vec3 V = normalize(eye - vWorld);
            if (blocked(vWorld + vec3(0.0, 0.05, 0.0), reflect(-V, vec3(0.0, 1.0, 0.0)), 0.02, 250.0)) {
                occlusion = 0.0;
            }
        }
#endif
        c = water_shade(b0, b1, vWorld, eye, toLight, cam.ambient.rgb, cam.diffuse.rgb, horizon, time, vDist,
                        occlusion);
    } else if ((flags & kFlagUnlit) == 0u) {
        // Both faces of a surface are lit alike.
        float cosine = dot(n, toLight);
        float d = abs(cosine);
        float visibility = 1.0;
#ifdef RAY_QUERY
        if (rays && d > 0.001) {
            // From just off the face that looks at the sun.
            vec3 side = cosine < 0.0 ? -n : n;
            if (blocked(vWorld + side * 0.03, toLight, 0.02, 400.0)) visibility = 0.0;
        }
#endif
        c *= cam.ambient.rgb + cam.diffuse.rgb * d * sh * visibility;
    }
    if ((flags & kFlagClouds) != 0u) {
        vec4 cl = eg_clouds(eye, normalize(vWorld - eye), toLight, cam.ambient.rgb, cam.diffuse.rgb, horizon, time,
                            gl_FragCoord.xy);
        c = c * (1.0 - cl.a) + cl.rgb;
    }
    if (fogOn && (flags & kFlagSky) == 0u) {
        float f = clamp((cam.params.y - vDist) / (cam.params.y - cam.params.x), 0.0, 1.0);
        c = mix(cam.fog.rgb, c, f);
    }
    // The alpha is always the draw's; the texel's only decides the drop.
    oColor = vec4(c, pc.color.a);
#ifdef MOTION
    vec2 cur = vClip.xy / vClip.w;
    vec2 prev = vPrevClip.xy / vPrevClip.w;
    oMotion = vec2(prev.x - cur.x, cur.y - prev.y) * 0.5;
#endif
}
