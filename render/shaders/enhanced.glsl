// Enhanced graphics, shared by both back ends: the volumetric cloud layer of
// the sky and parallax occlusion mapping with self-shadowing.

// The cloud slab: world heights (y) in metres.
const float kCloudLo = 350.0;
const float kCloudHi = 950.0;

// Hash of a lattice point for the value noise, 0..1.
float eg_hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1) * 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

// Smooth value noise, 0..1: the eight corner hashes blended along x, y, z.
float eg_noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(eg_hash(i + vec3(0.0, 0.0, 0.0)), eg_hash(i + vec3(1.0, 0.0, 0.0)), f.x),
                   mix(eg_hash(i + vec3(0.0, 1.0, 0.0)), eg_hash(i + vec3(1.0, 1.0, 0.0)), f.x), f.y),
               mix(mix(eg_hash(i + vec3(0.0, 0.0, 1.0)), eg_hash(i + vec3(1.0, 0.0, 1.0)), f.x),
                   mix(eg_hash(i + vec3(0.0, 1.0, 1.0)), eg_hash(i + vec3(1.0, 1.0, 1.0)), f.x), f.y),
               f.z);
}

// Cloud density at world point p, 0..1, drifting with a wind of about 10 m/s.
float eg_cloud_density(vec3 p, float time, int octaves) {
    vec3 q = p * vec3(0.0015, 0.0022, 0.0015) + vec3(0.015, 0.0, 0.006) * time;
    float n = 0.0;
    float sum = 0.0;
    float a = 0.5;
    for (int o = 0; o < octaves; ++o) {
        n += a * eg_noise(q);
        sum += a;
        q = q * 2.03 + vec3(1.7, 3.1, 0.9);
        a *= 0.5;
    }
    n = sum > 0.0 ? n / sum : 0.0;
    // Flat-ish bases, domed tops: rises over the lowest fifth of the slab
    // and falls over its upper half.
    float h = (p.y - kCloudLo) / (kCloudHi - kCloudLo);
    float shape = smoothstep(0.0, 0.2, h) * (1.0 - smoothstep(0.5, 1.0, h));
    return clamp((n - mix(1.0, 0.55, shape)) * 6.0, 0.0, 1.0);
}

// The cloud layer along one view ray from eye in the unit direction dir:
// premultiplied colour and opacity. frag (the window position) jitters the
// steps against banding.
vec4 eg_clouds(vec3 eye, vec3 dir, vec3 toLight, vec3 amb, vec3 dif, vec3 horizon, float time, vec2 frag) {
    if (dir.y < 0.01) return vec4(0.0);
    float s0 = max((kCloudLo - eye.y) / dir.y, 0.0);
    float s1 = (kCloudHi - eye.y) / dir.y;
    if (s1 <= s0) return vec4(0.0);
    s1 = min(s1, s0 + 4000.0);

    const int kSteps = 28;
    const float kSigma = 0.012;  // extinction per metre at density 1
    float ds = (s1 - s0) / float(kSteps);
    float j = fract(52.9829189 * fract(dot(frag, vec2(0.06711056, 0.00583715))));
    // Isotropic plus a forward "silver lining".
    float mu = dot(dir, toLight);
    float phase = 0.75 + 1.2 * pow(max(mu, 0.0), 8.0);
    vec3 sun = vec3(1.0, 0.96, 0.9) * dif * 1.6;

    float T = 1.0;
    vec3 col = vec3(0.0);
    for (int i = 0; i < kSteps; ++i) {
        vec3 p = eye + dir * (s0 + (float(i) + j) * ds);
        float d = eg_cloud_density(p, time, 4);
        if (d <= 0.001) continue;
        float od = 0.0;
        for (int m = 0; m < 3; ++m) od += eg_cloud_density(p + toLight * (35.0 + 70.0 * float(m)), time, 2) * 70.0;
        float hh = clamp((p.y - kCloudLo) / 600.0, 0.0, 1.0);
        vec3 ambient = mix(horizon * 0.6, vec3(0.9, 0.92, 0.96), 0.3 + 0.6 * hh) * amb * 1.3;
        // Two lobes standing for multiple scattering.
        vec3 S = sun * (exp(-kSigma * od) * 0.7 + exp(-kSigma * 0.25 * od) * 0.3) * phase + ambient;
        float a = exp(-kSigma * d * ds);
        col += T * (1.0 - a) * S;
        T *= a;
        if (T < 0.02) break;
    }
    // Fade into the sky box towards the horizon and with distance.
    float fade = smoothstep(0.01, 0.15, dir.y) * exp(-s0 / 9000.0);
    return vec4(col, 1.0 - T) * fade;
}

// Relief height 0..1 from the texture's luminance, stretched around its mean
// so that low-contrast textures (asphalt grain) read as relief. sgn <= 0
// makes dark texels high.
float eg_height(sampler2D s, vec2 uv, vec2 gx, vec2 gy, float sgn, float mean) {
    float lum = dot(textureGrad(s, uv, gx, gy).rgb, vec3(0.299, 0.587, 0.114));
    float l = clamp(0.5 + (lum - mean) * 3.0, 0.0, 1.0);
    return sgn > 0.0 ? l : 1.0 - l;
}

// Parallax occlusion mapping: the displaced texture coordinate of a surface
// at world position P seen from eye, with depth in texels (negative = dark
// texels high). The tangent frame comes from screen-space derivatives, so
// the vertex format needs no tangents. N is turned to the viewer and bent by
// the relief; shadow is the relief's self-shadowing towards the light.
vec2 eg_parallax(sampler2D s, vec2 uv, vec3 P, vec3 eye, float depth, float dist, vec3 toLight, inout vec3 N,
                 out float shadow) {
    shadow = 1.0;
    vec3 dpx = dFdx(P);
    vec3 dpy = dFdy(P);
    vec2 dux = dFdx(uv);
    vec2 duy = dFdy(uv);
    vec3 V = normalize(eye - P);
    if (dot(N, V) < 0.0) N = -N;

    // Full relief up to 25 m, none beyond 40 m.
    float fade = 1.0 - smoothstep(25.0, 40.0, dist);
    vec3 Ng = cross(dpx, dpy);
    float area = length(Ng);
    if (fade <= 0.0 || area < 1e-10) return uv;
    Ng /= area;
    if (dot(Ng, V) < 0.0) Ng = -Ng;

    // World gradients of u and v, per metre.
    float det = dot(Ng, cross(dpx, dpy));
    vec3 r1 = cross(dpy, Ng) / det;
    vec3 r2 = cross(Ng, dpx) / det;
    vec3 Gu = r1 * dux.x + r2 * duy.x;
    vec3 Gv = r1 * dux.y + r2 * duy.y;
    float nv = max(dot(Ng, V), 0.2);

    // Depth in metres, at most 15 cm.
    vec2 size = vec2(textureSize(s, 0));
    float texel = 0.5 / max(length(Gu) * size.x, 1e-4) + 0.5 / max(length(Gv) * size.y, 1e-4);
    float sgn = sign(depth);
    float h = min(abs(depth) * texel, 0.15) * fade;
    float mean = dot(textureLod(s, uv, 16.0).rgb, vec3(0.299, 0.587, 0.114));

    // Layer march: 8 layers head-on, up to 20 at grazing angles.
    vec2 dUv = -vec2(dot(Gu, V), dot(Gv, V)) / nv * h;
    int n = int(mix(24.0, 8.0, nv));
    float stepL = 1.0 / float(n);
    float layer = 0.0;
    vec2 cur = uv;
    vec2 prevUv = uv;
    float dep = 1.0 - eg_height(s, uv, dux, duy, sgn, mean);
    float prevDep = dep;
    float prevL = 0.0;
    for (int m = 0; m < 24; ++m) {
        if (m >= n || layer >= dep) break;
        prevUv = cur;
        prevDep = dep;
        prevL = layer;
        layer += stepL;
        cur = uv + dUv * layer;
        dep = 1.0 - eg_height(s, cur, dux, duy, sgn, mean);
    }
    // Refinement between the last two layers.
    float after = dep - layer;
    float before = prevDep - prevL;
    if (after < 0.0 && before > 0.0) cur = mix(cur, prevUv, after / (after - before));

    // Relief normal from the height differences one texel apart.
    vec2 t = 1.0 / size;
    float h0 = eg_height(s, cur, dux, duy, sgn, mean);
    float hu = eg_height(s, cur + vec2(t.x, 0.0), dux, duy, sgn, mean);
    float hv = eg_height(s, cur + vec2(0.0, t.y), dux, duy, sgn, mean);
    N = normalize(N - h * ((hu - h0) / t.x * Gu + (hv - h0) / t.y * Gv));

    // Self-shadowing: march towards the light above the found point.
    float nl = dot(Ng, toLight);
    if (nl > 0.05) {
        vec2 lUv = vec2(dot(Gu, toLight), dot(Gv, toLight)) / nl * h;
        float d0 = 1.0 - h0;
        for (int m = 1; m <= 6; ++m) {
            float f = float(m) / 6.0 * d0;
            float above = eg_height(s, cur + lUv * f, dux, duy, sgn, mean) - (1.0 - d0 + f);
            shadow = min(shadow, 1.0 - 0.7 * clamp(above * 5.0, 0.0, 1.0));
        }
    }
    return cur;
}
