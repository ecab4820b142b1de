// Colour library of the filters: the transfer encoding, straight and premultiplied
// pixels, luma, and the pull-back of colours that leave the range. Pixels come in linear
// light, or already encoded when FX_ENCODED holds; the adjustments work on the encoded
// straight colour either way (fx_rgb) and hand it back with fx_pixel.

const FX_REC709 = vec3<f32>(0.2126, 0.7152, 0.0722);

fn fx_srgb_encode(x: f32) -> f32 {
  let a = abs(x);
  return sign(x) * select(1.055 * pow(a, 1.0 / 2.4) - 0.055, 12.92 * a, a <= 0.0031308);
}

fn fx_srgb_decode(x: f32) -> f32 {
  let a = abs(x);
  return sign(x) * select(pow((a + 0.055) / 1.055, 2.4), a / 12.92, a <= 0.04045);
}

// Linear light to the encoded form the adjustments work in.
fn fx_encode(c: vec3<f32>) -> vec3<f32> {
  if (FX_EXTENDED) {
    return sdr_encode(c, FX_SPACE);
  }
  return vec3<f32>(fx_srgb_encode(c.r), fx_srgb_encode(c.g), fx_srgb_encode(c.b));
}

fn fx_decode(c: vec3<f32>) -> vec3<f32> {
  if (FX_EXTENDED) {
    return sdr_decode(c, FX_SPACE);
  }
  return vec3<f32>(fx_srgb_decode(c.r), fx_srgb_decode(c.g), fx_srgb_decode(c.b));
}

// The encoded straight colour of a premultiplied pixel.
fn fx_rgb(pixel: vec4<f32>) -> vec3<f32> {
  if (pixel.a <= 0.0) {
    return vec3<f32>(0.0);
  }
  if (FX_ENCODED) {
    return pixel.rgb / pixel.a;
  }
  return fx_encode(pixel.rgb / pixel.a);
}

// An encoded straight colour associated with its alpha again.
fn fx_pixel(rgb: vec3<f32>, alpha: f32) -> vec4<f32> {
  if (FX_ENCODED) {
    return vec4<f32>(rgb * alpha, alpha);
  }
  return vec4<f32>(fx_decode(rgb) * alpha, alpha);
}

fn fx_luma(c: vec3<f32>) -> f32 {
  if (FX_EXTENDED) {
    return dot(c, FX_LUMA);
  }
  return dot(c, FX_REC709);
}

// The largest encoded value the output holds.
fn fx_top() -> f32 {
  if (FX_HDR) {
    return sdr_encode(vec3<f32>(fx_output_range()), FX_SPACE).x;
  }
  return 1.0;
}

// Moves an encoded colour towards its luma until every channel fits the range.
fn fx_pull_back(c: vec3<f32>) -> vec3<f32> {
  let top = fx_top();
  let l = clamp(fx_luma(c), 0.0, top);
  let hi = max(max(c.r, c.g), c.b);
  let lo = min(min(c.r, c.g), c.b);
  var t = 1.0;
  if (hi > top) {
    t = min(t, (top - l) / (hi - l));
  }
  if (lo < 0.0) {
    t = min(t, l / (l - lo));
  }
  return clamp(vec3<f32>(l) + (c - vec3<f32>(l)) * t, vec3<f32>(0.0), vec3<f32>(top));
}
