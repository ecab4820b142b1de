// Host names of filters and generators (adjustment, generator and pass entries).
//
// Conventions:
//   - Document positions are in document pixels; image texel (i, j) is centred on
//     ((i + 0.5), (j + 0.5)) * texel size.
//   - A curve takes 65 slots holding 257 samples of the curve at x = k / 256 (component
//     k % 4 of slot k / 4); fx_lut interpolates them linearly.
//   - A gradient takes 65 slots: slot 0 holds (stop count, interpolation 0 linear RGB,
//     1 Oklab, 2 classic); stop i is slot 1 + 2 i (position) and slot 2 + 2 i (straight
//     linear colour and alpha).
//   - fx_to_document maps composition-relative coordinates (0 to 1 over the extent) to
//     document pixels.
//   - Guide samples hold (guide value of the cell's mean luminance, darkness, 0, 0); the
//     guide value of a luminance y is log2(y).

override FX_ENCODED: bool = false;
override FX_EXTENDED: bool = false;
override FX_HDR: bool = false;
override FX_SPACE: u32 = 0u;

const HOST_TO_XYZ = array<mat3x3<f32>, 4>(
  mat3x3<f32>(vec3<f32>(0.4123908, 0.2126390, 0.0193308), vec3<f32>(0.3575843, 0.7151687, 0.1191948),
              vec3<f32>(0.1804808, 0.0721923, 0.9505322)),
  mat3x3<f32>(vec3<f32>(0.4865709, 0.2289746, 0.0), vec3<f32>(0.2656677, 0.6917385, 0.0451134),
              vec3<f32>(0.1982173, 0.0792869, 1.0439444)),
  mat3x3<f32>(vec3<f32>(0.5766690, 0.2973450, 0.0270314), vec3<f32>(0.1855582, 0.6273636, 0.0706889),
              vec3<f32>(0.1882286, 0.0752915, 0.9913375)),
  mat3x3<f32>(vec3<f32>(0.7555849, 0.2683183, 0.0039160), vec3<f32>(0.1127240, 0.7151232, -0.0129336),
              vec3<f32>(0.0821470, 0.0165585, 1.0980753)));

const HOST_FROM_XYZ = array<mat3x3<f32>, 4>(
  mat3x3<f32>(vec3<f32>(3.2409699, -0.9692436, 0.0556301), vec3<f32>(-1.5373832, 1.8759675, -0.2039770),
              vec3<f32>(-0.4986108, 0.0415551, 1.0569715)),
  mat3x3<f32>(vec3<f32>(2.4934969, -0.8294890, 0.0358458), vec3<f32>(-0.9313836, 1.7626641, -0.0761724),
              vec3<f32>(-0.4027108, 0.0236247, 0.9568845)),
  mat3x3<f32>(vec3<f32>(2.0415879, -0.9692436, 0.0134443), vec3<f32>(-0.5650070, 1.8759675, -0.1183624),
              vec3<f32>(-0.3447314, 0.0415551, 1.0151750)),
  mat3x3<f32>(vec3<f32>(1.4032029, -0.5262303, -0.0112023), vec3<f32>(-0.2230229, 1.4816174, 0.0182464),
              vec3<f32>(-0.1016105, 0.0170251, 0.9112472)));

const HOST_LUMA = array<vec3<f32>, 4>(
  vec3<f32>(0.2126390, 0.7151687, 0.0721923), vec3<f32>(0.2289746, 0.6917385, 0.0792869),
  vec3<f32>(0.2973450, 0.6273636, 0.0752915), vec3<f32>(0.2683183, 0.7151232, 0.0165585));

var<private> FX_LUMA: vec3<f32> = HOST_LUMA[min(FX_SPACE, 3u)];

// -- parameters and prepared values ------------------------------------------------------

fn host_table_sample(base: u32, slot: u32, k: u32) -> f32 {
  return host_params[base + slot + k / 4u][k % 4u];
}

fn fx_lut(base: u32, slot: u32, x: f32) -> f32 {
  let f = clamp(x, 0.0, 1.0) * 256.0;
  let k = min(u32(floor(f)), 255u);
  return mix(host_table_sample(base, slot, k), host_table_sample(base, slot, k + 1u), f - f32(k));
}

fn fx_lookup(base: u32, lookup: u32, index: u32) -> vec4<f32> {
  return host_lookups[lookup * 4096u + index];
}

fn fx_auxiliary_words(index: u32) -> vec4<u32> {
  return host_aux[index];
}

fn fx_auxiliary(index: u32) -> vec4<f32> {
  return bitcast<vec4<f32>>(host_aux[index]);
}

// -- transfer curves and colour spaces ---------------------------------------------------

fn host_srgb_encode(x: f32) -> f32 {
  let a = abs(x);
  let e = select(1.055 * pow(a, 1.0 / 2.4) - 0.055, 12.92 * a, a <= 0.0031308);
  return sign(x) * e;
}

fn host_srgb_decode(x: f32) -> f32 {
  let a = abs(x);
  let d = select(pow((a + 0.055) / 1.055, 2.4), a / 12.92, a <= 0.04045);
  return sign(x) * d;
}

fn host_encode1(x: f32, space: u32) -> f32 {
  let a = abs(x);
  if (space == 2u) {
    return sign(x) * pow(a, 256.0 / 563.0);
  }
  if (space == 3u) {
    return sign(x) * select(pow(a, 1.0 / 1.8), 16.0 * a, a < 1.0 / 512.0);
  }
  return host_srgb_encode(x);
}

fn host_decode1(x: f32, space: u32) -> f32 {
  let a = abs(x);
  if (space == 2u) {
    return sign(x) * pow(a, 563.0 / 256.0);
  }
  if (space == 3u) {
    return sign(x) * select(pow(a, 1.8), a / 16.0, a < 1.0 / 32.0);
  }
  return host_srgb_decode(x);
}

fn sdr_encode(color: vec3<f32>, space: u32) -> vec3<f32> {
  return vec3<f32>(host_encode1(color.r, space), host_encode1(color.g, space), host_encode1(color.b, space));
}

fn sdr_decode(color: vec3<f32>, space: u32) -> vec3<f32> {
  return vec3<f32>(host_decode1(color.r, space), host_decode1(color.g, space), host_decode1(color.b, space));
}

fn working_encode(color: vec3<f32>) -> vec3<f32> {
  return sdr_encode(color, FX_SPACE);
}

fn working_sample_mix(a: vec4<f32>, b: vec4<f32>, t: f32) -> vec4<f32> {
  return mix(a, b, t);
}

fn host_cbrt(x: f32) -> f32 {
  return sign(x) * pow(abs(x), 1.0 / 3.0);
}

fn working_to_oklab(color: vec3<f32>) -> vec3<f32> {
  let xyz = HOST_TO_XYZ[FX_SPACE] * color;
  let lms = mat3x3<f32>(vec3<f32>(0.8189330101, 0.0329845436, 0.0482003018),
                        vec3<f32>(0.3618667424, 0.9293118715, 0.2643662691),
                        vec3<f32>(-0.1288597137, 0.0361456387, 0.6338517070)) * xyz;
  let c = vec3<f32>(host_cbrt(lms.x), host_cbrt(lms.y), host_cbrt(lms.z));
  return mat3x3<f32>(vec3<f32>(0.2104542553, 1.9779984951, 0.0259040371),
                     vec3<f32>(0.7936177850, -2.4285922050, 0.7827717662),
                     vec3<f32>(-0.0040720468, 0.4505937099, -0.8086757660)) * c;
}

fn host_oklab_to_working(lab: vec3<f32>) -> vec3<f32> {
  let c = mat3x3<f32>(vec3<f32>(1.0, 1.0, 1.0), vec3<f32>(0.3963377774, -0.1055613458, -0.0894841775),
                      vec3<f32>(0.2158037573, -0.0638541728, -1.2914855480)) * lab;
  let lms = c * c * c;
  let xyz = mat3x3<f32>(vec3<f32>(1.2270138511, -0.0405801784, -0.0763812845),
                        vec3<f32>(-0.5577999807, 1.1122568696, -0.4214819784),
                        vec3<f32>(0.2812561490, -0.0716766787, 1.5861632204)) * lms;
  return HOST_FROM_XYZ[FX_SPACE] * xyz;
}

fn fx_unassociate(pixel: vec4<f32>) -> vec4<f32> {
  if (pixel.a <= 0.0) {
    return vec4<f32>(0.0);
  }
  return vec4<f32>(pixel.rgb / pixel.a, pixel.a);
}

// -- gradients -----------------------------------------------------------------------------

fn host_gradient_mix(a: vec4<f32>, b: vec4<f32>, t: f32, interpolation: u32) -> vec4<f32> {
  var mixed = vec3<f32>(0.0);
  for (var k = 0u; k < 2u; k = k + 1u) {
    let c = select(a.rgb, b.rgb, k == 1u);
    let w = select(1.0 - t, t, k == 1u);
    var form = c;
    if (interpolation == 1u) {
      form = working_to_oklab(c);
    } else if (interpolation == 2u) {
      form = sdr_encode(c, 0u);
    }
    mixed = mixed + w * form;
  }
  if (interpolation == 1u) {
    mixed = host_oklab_to_working(mixed);
  } else if (interpolation == 2u) {
    mixed = sdr_decode(mixed, 0u);
  }
  return vec4<f32>(mixed, mix(a.a, b.a, t));
}

fn fx_gradient(base: u32, t: f32, position: vec2<f32>) -> vec4<f32> {
  let header = fx_parameter(base, 0u);
  let count = u32(header.x);
  let interpolation = u32(header.y);
  let x = clamp(t, 0.0, 1.0);
  var previous = fx_parameter(base, 2u);
  var previous_at = fx_parameter(base, 1u).x;
  for (var i = 1u; i < count; i = i + 1u) {
    let at = fx_parameter(base, 1u + 2u * i).x;
    let color = fx_parameter(base, 2u + 2u * i);
    if (x <= at) {
      return host_gradient_mix(previous, color, (x - previous_at) / max(at - previous_at, 1e-6), interpolation);
    }
    previous = color;
    previous_at = at;
  }
  return previous;
}

fn gradient_shape(position: vec2<f32>, axis: vec4<f32>, style: u32) -> f32 {
  let d = position - axis.xy;
  let along = dot(d, axis.zw) / max(dot(axis.zw, axis.zw), 1e-12);
  if (style == 1u) {
    return clamp(length(d) / max(length(axis.zw), 1e-6), 0.0, 1.0);
  }
  if (style == 2u) {
    return clamp(abs(along), 0.0, 1.0);
  }
  return clamp(along, 0.0, 1.0);
}

// -- colour lookup cube ----------------------------------------------------------------------

fn host_cube_at(i: vec3<u32>) -> vec3<f32> {
  let n = u32(host.cube.x);
  return host_cube[(i.z * n + i.y) * n + i.x].rgb;
}

fn fx_cube(coordinate: vec3<f32>) -> vec3<f32> {
  let n = u32(host.cube.x);
  let f = clamp(coordinate, vec3<f32>(0.0), vec3<f32>(1.0)) * f32(n - 1u);
  let i = min(vec3<u32>(floor(f)), vec3<u32>(n - 2u));
  let t = f - vec3<f32>(i);
  var sum = vec3<f32>(0.0);
  for (var k = 0u; k < 8u; k = k + 1u) {
    let corner = vec3<u32>(k & 1u, (k >> 1u) & 1u, k >> 2u);
    let w = mix(vec3<f32>(1.0) - t, t, vec3<f32>(corner));
    sum = sum + w.x * w.y * w.z * host_cube_at(i + corner);
  }
  return sum;
}

fn fx_cube_max() -> f32 {
  return host.cube.y;
}

fn host_convert(color: vec3<f32>, source: u32, destination: u32) -> vec3<f32> {
  if (source == destination) {
    return color;
  }
  return HOST_FROM_XYZ[destination] * (HOST_TO_XYZ[source] * color);
}

fn fx_cube_transform(color: vec3<f32>, space: u32, forward: bool) -> vec3<f32> {
  if (forward) {
    return sdr_encode(host_convert(color, FX_SPACE, space), space);
  }
  return host_convert(sdr_decode(color, space), space, FX_SPACE);
}

fn fx_cube_limit(space: u32) -> f32 {
  if (FX_EXTENDED) {
    return host_encode1(fx_output_range(), space);
  }
  return 1.0;
}

// -- images, frame and time ------------------------------------------------------------------

fn host_texel(image: u32, x: i32, y: i32) -> vec4<f32> {
  let w = i32(host.sizes.x);
  let h = i32(host.sizes.y);
  let i = clamp(x, 0, w - 1);
  let j = clamp(y, 0, h - 1);
  return host_images[image * u32(w * h) + u32(j * w + i)];
}

fn host_bilinear(image: u32, position: vec2<f32>) -> vec4<f32> {
  let p = clamp(position, host.bounds.xy, host.bounds.zw) / host.scalars.x - vec2<f32>(0.5);
  let i = vec2<i32>(floor(p));
  let t = p - floor(p);
  var sum = vec4<f32>(0.0);
  for (var k = 0; k < 4; k = k + 1) {
    let corner = vec2<i32>(k & 1, k >> 1u);
    let w = mix(vec2<f32>(1.0) - t, t, vec2<f32>(corner));
    sum = sum + w.x * w.y * host_texel(image, i.x + corner.x, i.y + corner.y);
  }
  return sum;
}

fn fx_sample(position: vec2<f32>) -> vec4<f32> {
  return host_bilinear(0u, position);
}

fn fx_original(position: vec2<f32>) -> vec4<f32> {
  return host_bilinear(1u, position);
}

fn fx_sample_nearest(position: vec2<f32>) -> vec4<f32> {
  let p = clamp(position, host.bounds.xy, host.bounds.zw) / host.scalars.x;
  return host_texel(0u, i32(floor(p.x)), i32(floor(p.y)));
}

fn fx_sample_bounds() -> vec4<f32> {
  return host.bounds;
}

fn fx_extent() -> vec2<f32> {
  return host.frame.zw;
}

fn fx_composition_frame() -> vec2<f32> {
  return host.frame.xy;
}

fn fx_to_document(position: vec2<f32>) -> vec2<f32> {
  return host.frame.xy + position * host.frame.zw;
}

fn fx_footprint() -> f32 {
  return host.scalars.x;
}

fn fx_time(base: u32) -> f32 {
  return host.scalars.y;
}

fn fx_output_range() -> f32 {
  return host.scalars.w;
}

fn hdr_to_output(color: vec3<f32>) -> vec3<f32> {
  return color / fx_output_range();
}

fn hdr_from_output(color: vec3<f32>) -> vec3<f32> {
  return color * fx_output_range();
}

// -- analysis guide and exact numbers ------------------------------------------------------

fn guide_luminance(color: vec3<f32>) -> f32 {
  return log2(max(dot(color, FX_LUMA), 1e-30));
}

fn guide_mean(sample: vec4<f32>) -> f32 {
  return sample.x;
}

fn guide_normalized(guide: f32) -> f32 {
  return exp2(guide);
}

struct FloatNumber {
  mantissa: f32,
  exponent: i32,
}

fn float_number(x: f32) -> FloatNumber {
  let parts = frexp(x);
  return FloatNumber(parts.fract, parts.exp);
}

fn packed_number(n: FloatNumber) -> f32 {
  return ldexp(n.mantissa, n.exponent);
}
