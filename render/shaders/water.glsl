// Animated sea, shared by both back ends: two scrolling ripple layers of the
// water texture, seven travelling waves with deep-water dispersion, a sky
// reflection with Fresnel, light through the crests and a sun glint.

// Directions (unit vectors in the ground plane x, z) and wavelengths in
// metres. The lengths do not divide into each other and the directions
// spread around one wind direction, so the sum shows no regular lattice.
const vec2 kWaveDir[7] = vec2[7](vec2(0.96, 0.28), vec2(0.71, 0.70), vec2(0.99, -0.14), vec2(0.42, 0.91),
                                 vec2(0.83, -0.56), vec2(0.17, 0.99), vec2(0.93, 0.37));
const float kWaveLen[7] = float[7](9.1, 5.7, 3.9, 2.6, 1.73, 1.17, 0.79);

// Texture coordinates of ripple layer 0 or 1.
vec2 water_uv(vec2 uv, float time, int layer) {
    if (layer == 0) return uv * 1.0 + vec2(0.021, 0.013) * time;
    return uv * 1.7 + vec2(-0.017, 0.024) * time;
}

// The sea colour at world position P. base0 and base1 are the water
// texture's colours at the two ripple coordinates; occlusion is how much sky
// the reflected direction sees (1 = open sky).
vec3 water_shade(vec3 base0, vec3 base1, vec3 P, vec3 eye, vec3 toLight, vec3 amb, vec3 dif, vec3 horizon,
                 float time, float dist, float occlusion) {
    // Travelling waves, all of the same steepness a * k = 0.05.
    float h = 0.0;
    vec2 slope = vec2(0.0);
    for (int i = 0; i < 7; ++i) {
        float k = 6.2831853 / kWaveLen[i];
        float a = 0.05 / k;
        float phase = k * dot(kWaveDir[i], P.xz) + sqrt(9.81 * k) * time + float(i) * 1.7;
        h += a * sin(phase);
        slope += a * k * cos(phase) * kWaveDir[i];
    }
    // Fine ripples from the texture, then calm water far away.
    slope += (base0.rg - base1.rg) * 0.12;
    slope *= exp(-dist / 160.0);

    vec3 N = normalize(vec3(-slope.x, 1.0, -slope.y));
    vec3 V = normalize(eye - P);
    float nv = max(dot(N, V), 0.0);
    float F = 0.02 + 0.98 * pow(1.0 - nv, 5.0);

    vec3 R = reflect(-V, N);
    vec3 sky = mix(horizon, vec3(0.22, 0.42, 0.72), sqrt(clamp(R.y, 0.0, 1.0)));
    // Only about a third of the water picture's contrast remains, so its
    // light spots read as ripples.
    vec3 tex = mix(vec3(0.40, 0.60, 0.70), 0.5 * (base0 + base1), 0.35);
    vec3 reflection = mix(tex * amb * 0.45, sky, occlusion);

    vec3 deep = vec3(0.03, 0.13, 0.18);
    vec3 shallow = tex * vec3(0.55, 0.85, 0.90);
    vec3 body = mix(shallow, deep, nv * 0.6) * (amb + dif * max(dot(N, toLight), 0.0));
    float crest = clamp(h / 0.15 * 0.5 + 0.5, 0.0, 1.0);
    body += vec3(0.05, 0.22, 0.20) * crest * pow(max(dot(V, -toLight) * 0.5 + 0.5, 0.0), 3.0);

    vec3 col = mix(body, reflection, F);
    vec3 H = normalize(toLight + V);
    col += dif * 2.2 * pow(max(dot(N, H), 0.0), 220.0) * occlusion;
    col += vec3(0.75, 0.85, 0.85) * smoothstep(0.82, 1.0, crest) * dot(tex, vec3(0.33, 0.33, 0.33)) * 0.3;
    return col;
}
