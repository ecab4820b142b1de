// Arithmetic of the haze removal that stays exact where plain floats would overflow or
// lose their low bits: values are split into mantissa and exponent (the host's
// float_number and packed_number), combined, and packed again. Pixels of tiny alpha or
// extreme brightness are un-premultiplied, measured and corrected this way.

fn dehaze_multiply(x: f32, y: f32) -> f32 {
  let a = float_number(x);
  let b = float_number(y);
  return packed_number(FloatNumber(a.mantissa * b.mantissa, a.exponent + b.exponent));
}

fn dehaze_divide(x: f32, y: f32) -> f32 {
  let a = float_number(x);
  let b = float_number(y);
  if (b.mantissa == 0.0) {
    return 0.0;
  }
  return packed_number(FloatNumber(a.mantissa / b.mantissa, a.exponent - b.exponent));
}

// The sum formed at the larger of the two exponents.
fn dehaze_add(x: f32, y: f32) -> f32 {
  let a = float_number(x);
  let b = float_number(y);
  let e = max(a.exponent, b.exponent);
  return packed_number(FloatNumber(ldexp(a.mantissa, a.exponent - e) + ldexp(b.mantissa, b.exponent - e), e));
}

fn dehaze_unpremultiply(pixel: vec4<f32>) -> vec3<f32> {
  if (pixel.a <= 0.0) {
    return vec3<f32>(0.0);
  }
  return vec3<f32>(dehaze_divide(pixel.r, pixel.a), dehaze_divide(pixel.g, pixel.a), dehaze_divide(pixel.b, pixel.a));
}

// Luma through the guide's own measure, so that it agrees with the guide samples.
fn dehaze_luma(c: vec3<f32>) -> f32 {
  return guide_normalized(guide_luminance(c));
}

// One premultiplied channel of the haze model solved for the scene:
// (value - air * alpha) / transmission + air * alpha.
fn dehaze_correct(value: f32, air: f32, alpha: f32, transmission: f32) -> f32 {
  let veil = dehaze_multiply(air, alpha);
  return dehaze_add(dehaze_divide(dehaze_add(value, -veil), transmission), veil);
}

// One premultiplied channel seen through haze of the given transmission.
fn dehaze_veil(value: f32, air: f32, alpha: f32, transmission: f32) -> f32 {
  return dehaze_add(dehaze_multiply(value, transmission),
                    dehaze_multiply(dehaze_multiply(air, alpha), 1.0 - transmission));
}
