// Three-dimensional colour lookup in the working space the user selects. Auxiliary slot 0
// holds the cube's input minimum, slot 3 its input maximum, and slots 1 and 2 the lowest
// and highest values the result may take. A pixel is left unchanged whenever a step
// would leave the representable range.

const FX_FINITE = 3.4028234e38;

fn fx_all_finite(c: vec3<f32>) -> bool {
  let bits = bitcast<vec3<u32>>(c) & vec3<u32>(0x7f800000u);
  return all(bits != vec3<u32>(0x7f800000u));
}

fn fx_representable(c: vec3<f32>, limit: f32) -> bool {
  return fx_all_finite(c) && all(abs(c) <= vec3<f32>(limit));
}

fn quib_color_lookup(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  if (fx_parameter(base, 0u).x == 0.0 || pixel.a <= 0.0) {
    return pixel;
  }
  let space = u32(fx_parameter(base, 1u).x);
  let limit = fx_cube_limit(space);
  var c = fx_unassociate(pixel).rgb;
  if (FX_ENCODED) {
    c = sdr_decode(c, FX_SPACE);
  }
  let encoded = fx_cube_transform(c, space, true);
  if (!fx_representable(encoded, limit) || fx_cube_max() > limit) {
    return pixel;
  }
  let low = fx_auxiliary(0u).rgb;
  let high = fx_auxiliary(3u).rgb;
  let looked = clamp(fx_cube((encoded - low) / (high - low)), fx_auxiliary(1u).rgb, fx_auxiliary(2u).rgb);
  let back = fx_cube_transform(looked, space, false);
  if (!fx_representable(back, FX_FINITE)) {
    return pixel;
  }
  var out = mix(c, back, fx_parameter(base, 2u).x / 100.0);
  if (FX_ENCODED) {
    out = sdr_encode(out, FX_SPACE);
  }
  return vec4<f32>(out * pixel.a, pixel.a);
}
