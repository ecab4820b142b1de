// Haze removal. The atmosphere colour is auxiliary slot 1; each guide sample carries the
// darkness of its cell (its darkest channel relative to the atmosphere) in its second
// component. The transmission is max(0.1, 1 - 0.95 * |amount| / 100 * darkness); a
// positive amount removes that much haze, a negative one adds it.

fn dehaze_chroma(c: vec3<f32>) -> f32 {
  let hi = max(max(c.r, c.g), c.b);
  return (hi - min(min(c.r, c.g), c.b)) / max(hi, 1e-20);
}

// How much a colour is kept from the correction: bright near-white colours, which would
// turn gray, and dark neutral colours, whose noise would be amplified.
fn dehaze_protection(c: vec3<f32>, air: vec3<f32>) -> f32 {
  let n = c / max(air, vec3<f32>(1e-6));
  let neutral = 1.0 - clamp(dehaze_chroma(n) * 4.0, 0.0, 1.0);
  let white = smoothstep(0.8, 0.95, min(min(n.r, n.g), n.b));
  let dark = 1.0 - smoothstep(0.02, 0.08, dehaze_luma(n));
  return neutral * max(white, dark);
}

fn quib_dehaze(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let amount = fx_local_value(base, 0u) / 100.0;
  if (amount == 0.0 || pixel.a <= 0.0) {
    return pixel;
  }
  let air = fx_auxiliary(1u).rgb;
  var straight = dehaze_unpremultiply(pixel);
  if (FX_ENCODED) {
    straight = sdr_decode(straight, FX_SPACE);
  }
  let darkness = fx_local_illumination(position, guide_luminance(straight)).y;
  var t = max(0.1, 1.0 - 0.95 * abs(amount) * darkness);
  let p = straight * pixel.a;
  var out = vec3<f32>(0.0);
  if (amount > 0.0) {
    t = mix(t, 1.0, dehaze_protection(straight, air));
    out = vec3<f32>(dehaze_correct(p.r, air.r, pixel.a, t), dehaze_correct(p.g, air.g, pixel.a, t),
                    dehaze_correct(p.b, air.b, pixel.a, t));
  } else {
    out = vec3<f32>(dehaze_veil(p.r, air.r, pixel.a, t), dehaze_veil(p.g, air.g, pixel.a, t),
                    dehaze_veil(p.b, air.b, pixel.a, t));
  }
  out = max(out, vec3<f32>(0.0));
  if (FX_ENCODED) {
    return vec4<f32>(sdr_encode(out / pixel.a, FX_SPACE) * pixel.a, pixel.a);
  }
  return vec4<f32>(out, pixel.a);
}
