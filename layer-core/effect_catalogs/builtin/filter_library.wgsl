// Spatial and stylising filters, with their shared helpers: angles as axes from
// polynomial sine and cosine, cell hashes, value noise and fBm, erf, and the separable
// Gaussian blur that reads the taps prepared by gaussian-prepare.wgsl. Positions are in
// document pixels; a pass reads its input with fx_sample and the effect's input as it
// was before the first pass with fx_original.

// -- angles, hashes, noise -----------------------------------------------------------------

// Unit vector (cos, sin) of an angle in degrees.
fn fx_axis(degrees: f32) -> vec2<f32> {
  let quarters = degrees / 90.0;
  let q = round(quarters);
  let x = (quarters - q) * (0.5 * FX_PI);
  let x2 = x * x;
  let s = x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 / 362880.0))));
  let c = 1.0 + x2 * (-0.5 + x2 * (1.0 / 24.0 + x2 * (-1.0 / 720.0 + x2 / 40320.0)));
  let quadrant = i32(q - 4.0 * floor(q / 4.0));
  if (quadrant == 1) {
    return vec2<f32>(-s, c);
  }
  if (quadrant == 2) {
    return vec2<f32>(-c, -s);
  }
  if (quadrant == 3) {
    return vec2<f32>(s, -c);
  }
  return vec2<f32>(c, s);
}

fn fx_rotate(v: vec2<f32>, axis: vec2<f32>) -> vec2<f32> {
  return vec2<f32>(v.x * axis.x - v.y * axis.y, v.x * axis.y + v.y * axis.x);
}

fn fx_hash(cell: vec2<i32>, salt: u32) -> u32 {
  var h = (bitcast<u32>(cell.x) * 0x8da6b343u) ^ (bitcast<u32>(cell.y) * 0xd8163841u) ^ (salt * 0xcb1ab31fu);
  h = (h ^ (h >> 16u)) * 0x7feb352du;
  h = (h ^ (h >> 15u)) * 0x846ca68bu;
  return h ^ (h >> 16u);
}

fn fx_random(cell: vec2<i32>, salt: u32) -> f32 {
  return f32(fx_hash(cell, salt) >> 8u) / 16777216.0;
}

// Value noise in [0, 1] with smooth interpolation between cell values.
fn fx_noise(p: vec2<f32>, salt: u32) -> f32 {
  let cell = vec2<i32>(floor(p));
  let t = p - floor(p);
  let s = t * t * (vec2<f32>(3.0) - 2.0 * t);
  let a = fx_random(cell, salt);
  let b = fx_random(cell + vec2<i32>(1, 0), salt);
  let c = fx_random(cell + vec2<i32>(0, 1), salt);
  let d = fx_random(cell + vec2<i32>(1, 1), salt);
  return mix(mix(a, b, s.x), mix(c, d, s.x), s.y);
}

fn fx_fbm(p: vec2<f32>, octaves: u32, salt: u32) -> f32 {
  var sum = 0.0;
  var weight = 0.5;
  var total = 0.0;
  var q = p;
  for (var i = 0u; i < octaves; i = i + 1u) {
    sum = sum + weight * fx_noise(q, salt + i);
    total = total + weight;
    weight = weight * 0.5;
    q = q * 2.03 + vec2<f32>(17.1, 9.7);
  }
  return sum / max(total, 1e-6);
}

// Two independent fBm values at the same position.
fn fx_fbm2(p: vec2<f32>, octaves: u32, salt: u32) -> vec2<f32> {
  var out = vec2<f32>(0.0);
  for (var c = 0u; c < 2u; c = c + 1u) {
    out[c] = fx_fbm(p + vec2<f32>(19.7, 3.1) * f32(c), octaves, salt + 16u * c);
  }
  return out;
}

// Abramowitz and Stegun 7.1.26, accurate to 1.5e-7.
fn fx_erf(x: f32) -> f32 {
  let a = abs(x);
  let t = 1.0 / (1.0 + 0.3275911 * a);
  let y = 1.0 - t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) *
          exp(-a * a);
  return select(y, -y, x < 0.0);
}

// Offset clamped to the declared footprint on each axis.
fn fx_limit(offset: vec2<f32>, reach: f32) -> vec2<f32> {
  return clamp(offset, vec2<f32>(-reach), vec2<f32>(reach));
}

fn fx_center(base: u32, slot: u32) -> vec2<f32> {
  return fx_to_document(vec2<f32>(fx_value(base, slot), fx_value(base, slot + 1u)) / 100.0);
}

fn fx_gray(pixel: vec4<f32>) -> f32 {
  return fx_luma(fx_rgb(pixel));
}

// -- Gaussian blur ---------------------------------------------------------------------------

// The part of a premultiplied linear pixel brighter than the threshold, a luminance in
// units of the output's white.
fn fx_bright(p: vec4<f32>, threshold: f32) -> vec4<f32> {
  let y = fx_luma(hdr_to_output(p.rgb));
  if (y <= 0.0) {
    return vec4<f32>(0.0);
  }
  return p * (max(y - threshold * p.a, 0.0) / y);
}

fn fx_blur_tap(position: vec2<f32>, threshold: f32) -> vec4<f32> {
  let s = fx_sample(position);
  if (threshold < 0.0) {
    return s;
  }
  return fx_bright(s, threshold);
}

// One axis of the blur (a negative threshold reads plain samples). Narrow kernels read
// the centre and then each prepared tap pair on both sides; wide ones weigh every texel
// of the reach by the integral of the Gaussian over it.
fn fx_blur(position: vec2<f32>, axis: vec2<f32>, base: u32, threshold: f32) -> vec4<f32> {
  let head = fx_lookup(base, 0u, 0u);
  var sum = vec4<f32>(0.0);
  if (head.x == 0.0) {
    let reach = i32(head.y);
    let scale = 1.0 / (head.z * 1.41421356);
    var total = 0.0;
    for (var i = -reach; i <= reach; i = i + 1) {
      let w = 0.5 * (fx_erf((f32(i) + 0.5) * scale) - fx_erf((f32(i) - 0.5) * scale));
      sum = sum + fx_blur_tap(position + axis * (f32(i) * head.w), threshold) * w;
      total = total + w;
    }
    return sum / total;
  }
  let reads = 2u * u32(head.y) + 1u;
  for (var k = 0u; k < reads; k = k + 1u) {
    var tap = vec4<f32>(0.0, head.x, 0.0, 0.0);
    if (k > 0u) {
      tap = fx_lookup(base, 0u, (k + 1u) / 2u);
    }
    let side = select(-1.0, 1.0, (k & 1u) == 1u);
    sum = sum + fx_blur_tap(position + axis * (side * tap.x), threshold) * tap.y;
  }
  return sum;
}

fn quib_blur_h(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_blur(position, vec2<f32>(1.0, 0.0), base, -1.0);
}

fn fx_blur_v(position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_blur(position, vec2<f32>(0.0, 1.0), base, -1.0);
}

fn quib_gaussian_blur(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_blur_v(position, base);
}

fn quib_unsharp_mask(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let original = fx_original(position);
  var detail = original - fx_blur_v(position, base);
  let rgb = detail.rgb;
  if (max(max(abs(rgb.r), abs(rgb.g)), abs(rgb.b)) < fx_value(base, 2u) * original.a) {
    detail = vec4<f32>(0.0);
  }
  let out = original + detail * (fx_value(base, 1u) / 100.0);
  return vec4<f32>(max(out.rgb, vec3<f32>(0.0)), clamp(out.a, 0.0, 1.0));
}

fn quib_high_pass(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let original = fx_original(position);
  let detail = (original - fx_blur_v(position, base)) * (fx_value(base, 1u) / 100.0);
  let mid = fx_pixel(vec3<f32>(0.5), original.a);
  return vec4<f32>(max(mid.rgb + detail.rgb, vec3<f32>(0.0)), original.a);
}

fn quib_bloom_h(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_blur(position, vec2<f32>(1.0, 0.0), base, fx_value(base, 2u));
}

fn quib_bloom(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let original = fx_original(position);
  let glow = fx_blur_v(position, base) * (fx_value(base, 1u) / 100.0);
  return vec4<f32>(original.rgb + glow.rgb, clamp(original.a + glow.a * (1.0 - original.a), 0.0, 1.0));
}

fn quib_soft_focus(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let original = fx_original(position);
  return mix(original, max(original, fx_blur_v(position, base)), fx_value(base, 1u) / 100.0);
}

// Pencil drawing: the original divided by its blur (a colour dodge) shaded from ink to paper.
fn quib_pencil(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let original = fx_original(position);
  let lightness = fx_gray(original) / max(fx_gray(fx_blur_v(position, base)), 1e-4);
  let shade = pow(clamp(lightness, 0.0, 1.0), fx_value(base, 1u));
  let color = mix(fx_parameter(base, 2u).rgb, fx_parameter(base, 3u).rgb, shade);
  return fx_pixel(color, original.a);
}

// -- other neighbourhood filters -------------------------------------------------------------

fn quib_motion_blur(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let taps = clamp(u32(ceil(distance)) + 1u, 1u, 64u);
  if (taps < 2u) {
    return pixel;
  }
  let axis = fx_axis(fx_value(base, 1u));
  var sum = vec4<f32>(0.0);
  for (var i = 0u; i < taps; i = i + 1u) {
    sum = sum + fx_sample(position + axis * ((f32(i) / f32(taps - 1u) - 0.5) * distance));
  }
  return sum / f32(taps);
}

// Edge-preserving smoothing over the five by five neighbourhood.
fn quib_denoise(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let strength = fx_value(base, 0u) / 100.0;
  if (strength <= 0.0) {
    return pixel;
  }
  let center = fx_rgb(pixel);
  let range = 0.02 + 0.2 * strength;
  var sum = vec4<f32>(0.0);
  var total = 0.0;
  for (var y = -2; y <= 2; y = y + 1) {
    for (var x = -2; x <= 2; x = x + 1) {
      let offset = vec2<f32>(f32(x), f32(y));
      let q = fx_sample_nearest(position + offset * fx_footprint());
      let d = fx_rgb(q) - center;
      let w = exp(-dot(offset, offset) / 4.5 - dot(d, d) / (2.0 * range * range));
      sum = sum + q * w;
      total = total + w;
    }
  }
  return mix(pixel, sum / total, strength);
}

fn quib_edge_detect(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let r = fx_value(base, 0u);
  var g = vec2<f32>(0.0);
  for (var y = -1; y <= 1; y = y + 1) {
    for (var x = -1; x <= 1; x = x + 1) {
      let weight = vec2<f32>(f32(x) * f32(2 - abs(y)), f32(y) * f32(2 - abs(x)));
      g = g + weight * fx_gray(fx_sample(position + vec2<f32>(f32(x), f32(y)) * r));
    }
  }
  var edge = clamp(length(g) * 0.25 * fx_value(base, 1u), 0.0, 1.0);
  if (fx_on(base, 2u)) {
    edge = 1.0 - edge;
  }
  return fx_pixel(vec3<f32>(edge), pixel.a);
}

fn quib_emboss(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let step = fx_axis(fx_value(base, 1u)) * fx_value(base, 0u);
  var relief = 0.0;
  for (var side = -1; side <= 1; side = side + 2) {
    relief = relief + f32(side) * fx_gray(fx_sample(position + f32(side) * step));
  }
  return fx_pixel(vec3<f32>(clamp(0.5 + relief * fx_value(base, 2u), 0.0, 1.0)), pixel.a);
}

fn quib_pixel_mosaic(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let size = max(fx_value(base, 0u), 1.0);
  return fx_sample((floor(position / size) + vec2<f32>(0.5)) * size);
}

// Red, green and blue read from positions shifted apart by the offset.
fn fx_split(position: vec2<f32>, offset: vec2<f32>) -> vec4<f32> {
  var out = vec4<f32>(0.0);
  for (var c = 0; c < 3; c = c + 1) {
    let s = fx_sample(position + offset * f32(1 - c));
    out[c] = s[c];
    out.a = max(out.a, s.a);
  }
  return out;
}

fn quib_chromatic_aberration(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_split(position, fx_axis(fx_value(base, 1u)) * fx_value(base, 0u));
}

// Oil paint: the mean of the calmest of four quadrants around the pixel.
fn quib_painterly(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let step = 0.5 * fx_value(base, 0u);
  var best = pixel;
  var calmest = 1e30;
  for (var q = 0u; q < 4u; q = q + 1u) {
    let signs = vec2<f32>(select(-1.0, 1.0, (q & 1u) == 1u), select(-1.0, 1.0, q >= 2u));
    var sum = vec4<f32>(0.0);
    var l1 = 0.0;
    var l2 = 0.0;
    for (var j = 0u; j < 9u; j = j + 1u) {
      let s = fx_sample(position + signs * vec2<f32>(f32(j % 3u), f32(j / 3u)) * step);
      let l = fx_gray(s);
      sum = sum + s;
      l1 = l1 + l;
      l2 = l2 + l * l;
    }
    let variance = l2 / 9.0 - (l1 / 9.0) * (l1 / 9.0);
    if (variance < calmest) {
      calmest = variance;
      best = sum / 9.0;
    }
  }
  return mix(pixel, best, fx_value(base, 1u) / 100.0);
}

// -- colour ----------------------------------------------------------------------------------

fn quib_white_balance(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let warm = 0.3 * fx_value(base, 0u) / 100.0;
  var gains = vec3<f32>(1.0 + warm, 1.0 - 0.3 * fx_value(base, 1u) / 100.0, 1.0 - warm);
  if (fx_on(base, 2u)) {
    gains = gains / fx_luma(gains);
  }
  if (FX_ENCODED) {
    return fx_from_linear(fx_linear(pixel) * gains, pixel.a);
  }
  return vec4<f32>(pixel.rgb * gains, pixel.a);
}

fn quib_split_tone(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  let shadows = fx_parameter(base, 0u).rgb;
  let highlights = fx_parameter(base, 1u).rgb;
  let high = smoothstep(0.0, 1.0, clamp(fx_luma(c) + 0.5 * fx_value(base, 2u) / 100.0, 0.0, 1.0));
  let tint = (1.0 - high) * (shadows - vec3<f32>(fx_luma(shadows))) +
             high * (highlights - vec3<f32>(fx_luma(highlights)));
  return fx_pixel(fx_pull_back(c + tint * (fx_value(base, 3u) / 100.0)), pixel.a);
}

fn quib_solarize(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = clamp(fx_rgb(pixel), vec3<f32>(0.0), vec3<f32>(1.0));
  let t = fx_value(base, 0u);
  let turned = select(c, (vec3<f32>(1.0) - c) * (t / max(1.0 - t, 1e-4)), c > vec3<f32>(t));
  return fx_pixel(mix(c, turned, fx_value(base, 1u) / 100.0), pixel.a);
}

fn quib_iridescence(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  let drift = fx_time(base) * fx_value(base, 2u) * 0.1;
  let phase = fx_luma(c) * 1.5 + fx_fbm(position / max(fx_value(base, 1u), 1.0), 3u, 41u) * 2.0 + drift;
  let film = vec3<f32>(fx_axis(360.0 * phase).x, fx_axis(360.0 * (phase + 1.0 / 3.0)).x,
                       fx_axis(360.0 * (phase + 2.0 / 3.0)).x) * 0.5;
  return fx_pixel(fx_pull_back(c + film * (0.6 * fx_value(base, 0u) / 100.0)), pixel.a);
}

// -- tone over the frame ---------------------------------------------------------------------

fn quib_vignette(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let reach = 0.5 * length(fx_extent()) * fx_value(base, 1u) / 100.0;
  let r = distance(position, fx_center(base, 3u)) / max(reach, 1e-3);
  let inner = 1.0 - fx_value(base, 2u) / 100.0;
  let t = clamp((r - inner) / max(1.0 - inner, 1e-4), 0.0, 1.0);
  let shade = t * t * (3.0 - 2.0 * t) * fx_value(base, 0u) / 100.0;
  if (shade >= 0.0) {
    return vec4<f32>(pixel.rgb * (1.0 - shade), pixel.a);
  }
  return vec4<f32>(pixel.rgb + (vec3<f32>(pixel.a) - pixel.rgb) * -shade, pixel.a);
}

// Grain of the given size; grain finer than a rendered pixel fades as it would average out.
fn quib_film_grain(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let size = max(fx_value(base, 1u), 0.5);
  let frame = u32(floor(fx_time(base) * fx_value(base, 3u) * 24.0));
  let p = position / size;
  var grain = vec3<f32>(fx_noise(p, 3u * frame) - 0.5);
  if (fx_on(base, 2u)) {
    grain = vec3<f32>(grain.r, fx_noise(p, 3u * frame + 1u) - 0.5, fx_noise(p, 3u * frame + 2u) - 0.5);
  }
  let c = fx_rgb(pixel);
  let l = clamp(fx_luma(c), 0.0, 1.0);
  let strength = fx_value(base, 0u) / 100.0 * clamp(size / fx_footprint(), 0.0, 1.0) * (0.2 + 3.2 * l * (1.0 - l));
  return fx_pixel(c + grain * strength, pixel.a);
}

// -- drawing ---------------------------------------------------------------------------------

fn fx_cover(edge: f32, d: f32) -> f32 {
  return clamp((edge - d) / max(fx_footprint(), 1e-4) + 0.5, 0.0, 1.0);
}

fn quib_halftone(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let size = fx_value(base, 0u);
  let axis = fx_axis(fx_value(base, 1u));
  let u = fx_rotate(position, vec2<f32>(axis.x, -axis.y));
  let cell = (floor(u / size) + vec2<f32>(0.5)) * size;
  let dot_color = fx_sample(fx_rotate(cell, axis));
  let dark = clamp((0.5 - fx_gray(dot_color)) * fx_value(base, 2u) + 0.5, 0.0, 1.0);
  let ink = fx_cover(size * 0.7071 * sqrt(dark), distance(u, cell));
  return fx_pixel(mix(fx_parameter(base, 4u).rgb, fx_parameter(base, 3u).rgb, ink), pixel.a);
}

fn quib_crosshatch(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let spacing = fx_value(base, 0u);
  let half_width = 0.5 * fx_value(base, 1u);
  let l = fx_gray(pixel);
  let p = position - fx_composition_frame();
  var ink = 0.0;
  let turns = vec4<f32>(0.0, 90.0, 45.0, -45.0);
  for (var layer = 0u; layer < 4u; layer = layer + 1u) {
    let level = clamp((0.8 - 0.2 * f32(layer) - l) * 10.0, 0.0, 1.0);
    let u = dot(p, fx_axis(fx_value(base, 2u) + turns[layer]));
    let d = abs(u / spacing - round(u / spacing)) * spacing;
    ink = max(ink, level * fx_cover(half_width, d));
  }
  return fx_pixel(mix(fx_parameter(base, 4u).rgb, fx_parameter(base, 3u).rgb, ink), pixel.a);
}

// -- distortions -----------------------------------------------------------------------------

fn quib_kaleidoscope(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let segment = 360.0 / max(fx_value(base, 0u), 2.0);
  let turn = fx_value(base, 1u);
  let center = fx_center(base, 2u);
  let d = position - center;
  let angle = fx_atan2(d.y, d.x) * 180.0 / FX_PI - turn;
  var local = angle - segment * floor(angle / segment);
  if (local > 0.5 * segment) {
    local = segment - local;
  }
  return fx_sample(center + fx_axis(local + turn) * length(d));
}

fn quib_swirl(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let radius = max(fx_value(base, 1u), 1.0);
  let center = fx_center(base, 2u);
  let d = position - center;
  let t = 1.0 - length(d) / radius;
  if (t <= 0.0) {
    return pixel;
  }
  return fx_sample(center + fx_rotate(d, fx_axis(fx_value(base, 0u) * t * t)));
}

fn quib_ripple(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let d = position - fx_center(base, 3u);
  let r = length(d);
  let phase = r / max(fx_value(base, 1u), 1.0) - fx_time(base) * fx_value(base, 2u);
  let push = distance * fx_axis(360.0 * phase).y;
  return fx_sample(position + d / max(r, 1e-3) * push);
}

fn quib_glass(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let q = position / max(fx_value(base, 1u), 1.0);
  let n = fx_fbm2(q, 1u + u32(fx_value(base, 2u) / 25.0), 11u);
  return fx_sample(position + fx_limit((n - vec2<f32>(0.5)) * 2.0 * distance, distance));
}

// Drops sliding down the glass, each bending the view behind it.
fn quib_rainy_glass(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let scale = max(fx_value(base, 1u), 1.0);
  let amount = fx_value(base, 2u) / 100.0;
  let fall = fx_time(base) * fx_value(base, 3u) * 0.25;
  let q = position / scale;
  var bend = vec2<f32>(0.0);
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let column = i32(floor(q.x)) + i;
      let speed = 0.5 + fx_random(vec2<i32>(column, 0), 61u);
      let row = q.y - fall * speed;
      let cell = vec2<i32>(column, i32(floor(row)) + j);
      if (fx_random(cell, 62u) >= amount) {
        continue;
      }
      let center = vec2<f32>(cell) + vec2<f32>(0.2 + 0.6 * fx_random(cell, 63u), 0.2 + 0.6 * fx_random(cell, 64u));
      let radius = 0.12 + 0.25 * fx_random(cell, 65u);
      let local = (vec2<f32>(q.x, row) - center) / radius;
      let l2 = dot(local, local);
      if (l2 < 1.0) {
        bend = local * (1.0 - l2);
      }
    }
  }
  return fx_sample(position - fx_limit(bend * distance, distance));
}

fn quib_vhs(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let t = fx_time(base) * fx_value(base, 3u);
  let line = floor(position.y / (4.0 * fx_footprint()));
  let jitter = (fx_noise(vec2<f32>(line * 0.1, t * 3.0), 21u) - 0.5) * 2.0 * distance;
  let color = fx_split(position + vec2<f32>(jitter, 0.0), vec2<f32>(0.5 * distance, 0.0));
  let frame = u32(floor(t * 30.0));
  let grain = (fx_random(vec2<i32>(floor(position / fx_footprint())), frame) - 0.5) * fx_value(base, 1u);
  let scan = 1.0 - 0.5 * fx_value(base, 2u) * (0.5 + 0.5 * fx_axis(180.0 * position.y / fx_footprint()).x);
  let c = fx_rgb(color) * scan + vec3<f32>(grain * 0.3);
  return fx_pixel(fx_pull_back(c), color.a);
}

fn quib_crt(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let origin = fx_composition_frame();
  let extent = fx_extent();
  let k = (position - origin) / extent * 2.0 - vec2<f32>(1.0);
  let bent = k * (1.0 + 0.25 * fx_value(base, 0u) * dot(k, k));
  if (any(abs(bent) > vec2<f32>(1.0))) {
    return vec4<f32>(0.0);
  }
  let p = origin + (bent + vec2<f32>(1.0)) * 0.5 * extent;
  let color = fx_split(p, vec2<f32>(4.0 * fx_value(base, 3u) * fx_footprint(), 0.0));
  let t = fx_time(base);
  let scan = 1.0 - 0.6 * fx_value(base, 1u) * (0.5 + 0.5 * fx_axis(120.0 * p.y / fx_footprint()).x);
  let column = u32(floor(position.x / fx_footprint())) % 3u;
  var mask = vec3<f32>(1.0 - 0.5 * fx_value(base, 2u));
  mask[column] = 1.0;
  let roll = 1.0 + 0.08 * exp(-pow((fract(t * 0.2) - (p.y - origin.y) / extent.y) * 12.0, 2.0));
  return vec4<f32>(color.rgb * mask * scan * roll, color.a);
}

fn quib_heat_haze(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let q = position / max(fx_value(base, 1u), 1.0) + vec2<f32>(0.0, fx_time(base) * fx_value(base, 2u));
  let n = (fx_fbm2(q, 1u + u32(3.0 * fx_value(base, 3u) / 100.0), 31u) - vec2<f32>(0.5)) * vec2<f32>(1.0, 0.5);
  return fx_sample(position + fx_limit(n * 2.0 * distance, distance));
}

fn quib_domain_warp(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let distance = fx_value(base, 0u);
  let q = position / max(fx_value(base, 1u), 1.0) + vec2<f32>(1.0, 0.7) * (0.1 * fx_time(base) * fx_value(base, 2u));
  var v = vec2<f32>(0.0);
  for (var stage = 0u; stage < 2u; stage = stage + 1u) {
    v = fx_fbm2(q + 4.0 * v, 4u, 51u + 32u * stage);
  }
  return fx_sample(position + fx_limit((v - vec2<f32>(0.5)) * 2.0 * distance, distance));
}

// -- generator -------------------------------------------------------------------------------

fn quib_gradient_fill(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let style = u32(fx_value(base, 65u));
  let axis = fx_axis(fx_value(base, 66u));
  let extent = fx_extent();
  let reach = 0.5 * (abs(axis.x) * extent.x + abs(axis.y) * extent.y) * fx_value(base, 67u) / 100.0;
  let center = fx_center(base, 68u);
  var line = vec4<f32>(center, axis * reach);
  if (style == 0u) {
    line = vec4<f32>(center - axis * reach, axis * (2.0 * reach));
  }
  let g = fx_gradient(base, gradient_shape(position, line, style), position);
  return fx_from_linear(g.rgb, g.a);
}
