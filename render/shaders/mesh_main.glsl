// Mesh program, fragment stage (OpenGL): the main function.

// Horizon colour of the sea without fog, and of the clouds.
const vec3 kHorizon = vec3(0.62, 0.75, 0.9);

// 1 up to the fog's start, 0 from the full-fog distance on.
float fog_factor() {
    return clamp((uFogRange.y - vDist) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
}

void main() {
    if (uWater != 0) {
        vec3 b0 = texture(uTex, water_uv(vUv, uTime, 0)).rgb;
        vec3 b1 = texture(uTex, water_uv(vUv, uTime, 1)).rgb;
        vec3 eye = -(transpose(mat3(uView)) * uView[3].xyz);
        vec3 horizon = uFog != 0 ? uFogColor : kHorizon;
        vec3 c = water_shade(b0, b1, vWorld, eye, -uLightDir, uAmb, uDif, horizon, uTime, vDist, 1.0);
        if (uFog != 0) c = mix(uFogColor, c, fog_factor());
        oColor = vec4(c, uColor.a);
        return;
    }

    vec3 n = dot(vNrm, vNrm) > 0.0 ? normalize(vNrm) : vec3(0.0);
    float sh = 1.0;
    vec4 t;
    if (uRelief != 0.0) {
        vec2 uv = eg_parallax(uTex, vUv, vWorld, uEye, uRelief, vDist, -uLightDir, n, sh);
        t = textureGrad(uTex, uv, dFdx(vUv), dFdy(vUv));
    } else {
        t = texture(uTex, vUv);
    }
    if (t.a < 0.5) discard;

    vec3 c = t.rgb * uColor.rgb;
    if (uUnlit == 0) {
        // Both faces of a surface are lit alike.
        float d = abs(dot(n, -uLightDir));
        c *= uAmb + uDif * d * sh;
    }
    if (uClouds != 0) {
        // The sky pass: vWorld is the direction from the eye.
        vec4 cl = eg_clouds(uEye, normalize(vWorld), -uLightDir, uAmb, uDif, kHorizon, uTime, gl_FragCoord.xy);
        c = c * (1.0 - cl.a) + cl.rgb;
    }
    if (uFog != 0) c = mix(uFogColor, c, fog_factor());
    // The alpha is always the draw's; the texture's only decides the discard.
    oColor = vec4(c, uColor.a);
}
