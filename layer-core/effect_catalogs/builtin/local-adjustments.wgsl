// Local tone adjustments from the host's analysis guide: a grid of guide samples over the
// composition (auxiliary slot 0 holds its width, height and the slot of its first
// sample). The local illumination at a pixel blends the four nearest samples bilinearly,
// each weighted down by the fourth power of its guide difference to the pixel, so that
// the blend does not cross strong edges.

fn fx_local_value(base: u32, slot: u32) -> f32 {
  return fx_parameter(base, slot).x;
}

fn fx_local_sample(grid: vec4<u32>, x: i32, y: i32) -> vec4<f32> {
  let i = u32(clamp(x, 0, i32(grid.x) - 1));
  let j = u32(clamp(y, 0, i32(grid.y) - 1));
  return fx_auxiliary(grid.z + j * grid.x + i);
}

// The blended guide sample at a position, for a pixel of the given guide value.
fn fx_local_illumination(position: vec2<f32>, guide: f32) -> vec4<f32> {
  let grid = fx_auxiliary_words(0u);
  let u = (position - fx_composition_frame()) / fx_extent() * vec2<f32>(grid.xy) - vec2<f32>(0.5);
  let cell = vec2<i32>(floor(u));
  let t = u - floor(u);
  var sum = vec4<f32>(0.0);
  var total = 0.0;
  var plain = vec4<f32>(0.0);
  for (var k = 0; k < 4; k = k + 1) {
    let corner = vec2<i32>(k & 1, k >> 1u);
    let s = fx_local_sample(grid, cell.x + corner.x, cell.y + corner.y);
    let w = mix(1.0 - t.x, t.x, f32(corner.x)) * mix(1.0 - t.y, t.y, f32(corner.y));
    let d = guide - guide_mean(s);
    let d2 = d * d;
    let edge = w / (1.0 + d2 * d2);
    sum = sum + s * edge;
    total = total + edge;
    plain = plain + s * w;
  }
  if (total < 1e-20) {
    return plain;
  }
  return sum / total;
}

// Linear straight colour of a pixel, also when the host passes encoded pixels.
fn fx_local_linear(pixel: vec4<f32>) -> vec3<f32> {
  let straight = fx_unassociate(pixel).rgb;
  if (FX_ENCODED) {
    return sdr_decode(straight, FX_SPACE);
  }
  return straight;
}

// Multiplies a pixel's colour by 2^stops: the whole stops by exact powers of two, so that
// tiny magnitudes keep their precision.
fn fx_local_gain(pixel: vec4<f32>, stops: f32) -> vec4<f32> {
  let whole = floor(stops);
  let gain = select(exp2(stops - whole), 1.0, stops == whole);
  if (FX_ENCODED) {
    let c = ldexp(fx_local_linear(pixel), vec3<i32>(i32(whole))) * gain;
    return vec4<f32>(sdr_encode(c, FX_SPACE) * pixel.a, pixel.a);
  }
  return vec4<f32>(ldexp(pixel.rgb, vec3<i32>(i32(whole))) * gain, pixel.a);
}

// Position of a guide value between deep shadow (0, eight stops under white) and white (1).
fn fx_local_level(guide: f32) -> f32 {
  return clamp((guide + 8.0) / 8.0, 0.0, 1.0);
}

fn quib_shadows_highlights(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  if (pixel.a <= 0.0) {
    return pixel;
  }
  let guide = guide_luminance(fx_local_linear(pixel));
  let level = fx_local_level(guide_mean(fx_local_illumination(position, guide)));
  let lift = 2.0 * fx_local_value(base, 0u) / 100.0 * (1.0 - level) * (1.0 - level);
  let damp = 2.0 * fx_local_value(base, 1u) / 100.0 * level * level;
  return fx_local_gain(pixel, lift - damp);
}

// Local contrast: the pixel's distance in stops from its surroundings grows or shrinks,
// mostly in the mid-tones.
fn quib_clarity(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  if (pixel.a <= 0.0) {
    return pixel;
  }
  let guide = guide_luminance(fx_local_linear(pixel));
  let local = guide_mean(fx_local_illumination(position, guide));
  let mid = exp(-(local + 2.5) * (local + 2.5) / 8.0);
  return fx_local_gain(pixel, 0.5 * fx_local_value(base, 0u) / 100.0 * (guide - local) * mid);
}
