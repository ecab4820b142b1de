// Tone and colour adjustments. Each entry takes a premultiplied pixel and returns one;
// unless a filter says otherwise it works on the encoded straight colour (fx_rgb of
// color.wgsl) and associates the result with the pixel's alpha again.

const FX_PI = 3.14159265;
const FX_LOG_FLOOR = 8.0;

fn fx_value(base: u32, slot: u32) -> f32 {
  return fx_parameter(base, slot).x;
}

fn fx_on(base: u32, slot: u32) -> bool {
  return fx_parameter(base, slot).x > 0.5;
}

// Straight linear colour of a premultiplied pixel.
fn fx_linear(pixel: vec4<f32>) -> vec3<f32> {
  if (FX_ENCODED) {
    return fx_decode(fx_rgb(pixel));
  }
  if (pixel.a <= 0.0) {
    return vec3<f32>(0.0);
  }
  return pixel.rgb / pixel.a;
}

// A pixel of a straight linear colour with its alpha.
fn fx_from_linear(c: vec3<f32>, alpha: f32) -> vec4<f32> {
  return fx_pixel(fx_encode(c), alpha);
}

// Polynomial arctangent (radians), accurate to about 1e-5.
fn fx_atan2(y: f32, x: f32) -> f32 {
  let ax = abs(x);
  let ay = abs(y);
  let hi = max(ax, ay);
  if (hi <= 0.0) {
    return 0.0;
  }
  let t = min(ax, ay) / hi;
  let s = t * t;
  var r = t * (0.99997726 + s * (-0.33262347 + s * (0.19354346 + s * (-0.11643287 +
              s * (0.05265332 - s * 0.0117212)))));
  if (ay > ax) {
    r = 0.5 * FX_PI - r;
  }
  if (x < 0.0) {
    r = FX_PI - r;
  }
  return select(r, -r, y < 0.0);
}

// -- HSL ------------------------------------------------------------------------------------

fn fx_hsl(c: vec3<f32>) -> vec3<f32> {
  let hi = max(max(c.r, c.g), c.b);
  let lo = min(min(c.r, c.g), c.b);
  let l = 0.5 * (hi + lo);
  let d = hi - lo;
  if (d <= 0.0) {
    return vec3<f32>(0.0, 0.0, l);
  }
  let s = d / max(1.0 - abs(2.0 * l - 1.0), 1e-6);
  var h = (c.r - c.g) / d + 4.0;
  if (hi == c.r) {
    h = (c.g - c.b) / d;
    if (h < 0.0) {
      h = h + 6.0;
    }
  } else if (hi == c.g) {
    h = (c.b - c.r) / d + 2.0;
  }
  return vec3<f32>(h / 6.0, s, l);
}

fn fx_hsl_rgb(hsl: vec3<f32>) -> vec3<f32> {
  let chroma = (1.0 - abs(2.0 * hsl.z - 1.0)) * hsl.y;
  let h = fract(hsl.x) * 6.0;
  let x = chroma * (1.0 - abs(h - 2.0 * floor(h / 2.0) - 1.0));
  var rgb = vec3<f32>(chroma, 0.0, x);
  if (h < 1.0) {
    rgb = vec3<f32>(chroma, x, 0.0);
  } else if (h < 2.0) {
    rgb = vec3<f32>(x, chroma, 0.0);
  } else if (h < 3.0) {
    rgb = vec3<f32>(0.0, chroma, x);
  } else if (h < 4.0) {
    rgb = vec3<f32>(0.0, x, chroma);
  } else if (h < 5.0) {
    rgb = vec3<f32>(x, 0.0, chroma);
  }
  return rgb + vec3<f32>(hsl.z - 0.5 * chroma);
}

fn fx_lighten(l: f32, amount: f32) -> f32 {
  if (amount >= 0.0) {
    return l + (1.0 - l) * amount;
  }
  return l * (1.0 + amount);
}

// -- curves and levels -----------------------------------------------------------------------

fn fx_log_encode(v: f32, stops: f32) -> f32 {
  return (log2(max(v, 0.0) + exp2(-FX_LOG_FLOOR)) + FX_LOG_FLOOR) / (FX_LOG_FLOOR + stops);
}

fn fx_log_decode(x: f32, stops: f32) -> f32 {
  return exp2(x * (FX_LOG_FLOOR + stops) - FX_LOG_FLOOR) - exp2(-FX_LOG_FLOOR);
}

// Each channel through its own curve (slots 65, 130, 195), then through the master curve
// (slot 0); in the logarithmic domain the curves see the log encoding of linear values.
fn quib_curves(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let logarithmic = fx_value(base, 260u) > 0.5;
  let stops = fx_value(base, 261u);
  var c = fx_rgb(pixel);
  if (logarithmic) {
    c = fx_linear(pixel);
  }
  for (var i = 0u; i < 3u; i = i + 1u) {
    var x = c[i];
    if (logarithmic) {
      x = fx_log_encode(x, stops);
    }
    var y = fx_lut(base, 0u, fx_lut(base, 65u * (i + 1u), x));
    if (logarithmic) {
      y = fx_log_decode(y, stops);
    }
    c[i] = y;
  }
  if (logarithmic) {
    return fx_from_linear(c, pixel.a);
  }
  return fx_pixel(c, pixel.a);
}

// One levels stage: the five values black, white, gamma, output black and output white
// from `slot` on.
fn fx_level(x: vec3<f32>, base: u32, slot: u32, clamp_input: bool, clamp_output: bool) -> vec3<f32> {
  let black = fx_value(base, slot);
  let white = fx_value(base, slot + 1u);
  let gamma = fx_value(base, slot + 2u);
  let out_black = fx_value(base, slot + 3u);
  let out_white = fx_value(base, slot + 4u);
  var t = (x - vec3<f32>(black)) / (white - black);
  if (clamp_input) {
    t = clamp(t, vec3<f32>(0.0), vec3<f32>(1.0));
  }
  t = sign(t) * pow(abs(t), vec3<f32>(1.0 / gamma));
  var y = vec3<f32>(out_black) + (out_white - out_black) * t;
  if (clamp_output) {
    y = clamp(y, vec3<f32>(min(out_black, out_white)), vec3<f32>(max(out_black, out_white)));
  }
  return y;
}

// The master stage (slots 0 to 4) on all channels, then each channel's own stage (slots 7,
// 12 and 17 on).
fn quib_levels(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let clamp_input = fx_on(base, 5u);
  let clamp_output = fx_on(base, 6u);
  var c = fx_rgb(pixel);
  for (var stage = 0u; stage < 4u; stage = stage + 1u) {
    let leveled = fx_level(c, base, select(0u, 2u + 5u * stage, stage > 0u), clamp_input, clamp_output);
    if (stage == 0u) {
      c = leveled;
    } else {
      c[stage - 1u] = leveled[stage - 1u];
    }
  }
  return fx_pixel(c, pixel.a);
}

// -- tone ----------------------------------------------------------------------------------

fn quib_brightness_contrast(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let brightness = fx_value(base, 0u) / 100.0;
  let contrast = clamp(fx_value(base, 1u) / 100.0, -1.0, 0.99);
  let slope = tan((contrast + 1.0) * 0.25 * FX_PI);
  let c = (fx_rgb(pixel) - vec3<f32>(0.5)) * slope + vec3<f32>(0.5 + 0.5 * brightness);
  return fx_pixel(fx_pull_back(c), pixel.a);
}

// A colour times 2^stops: whole stops scale by exact powers of two.
fn fx_stops(c: vec3<f32>, stops: f32) -> vec3<f32> {
  let whole = floor(stops);
  let scaled = ldexp(c, vec3<i32>(i32(whole)));
  if (stops == whole) {
    return scaled;
  }
  return scaled * exp2(stops - whole);
}

// Scene-linear exposure: the exposure in stops, then the offset, then the gamma.
fn quib_exposure(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let stops = fx_value(base, 0u);
  let offset = fx_value(base, 1u);
  let gamma = fx_value(base, 2u);
  if (!FX_ENCODED && offset == 0.0 && gamma == 1.0) {
    return vec4<f32>(fx_stops(pixel.rgb, stops), pixel.a);
  }
  let v = fx_stops(fx_linear(pixel), stops) + vec3<f32>(offset);
  return fx_from_linear(sign(v) * pow(abs(v), vec3<f32>(1.0 / gamma)), pixel.a);
}

fn quib_invert(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_pixel(vec3<f32>(fx_top()) - fx_rgb(pixel), pixel.a);
}

fn quib_threshold(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let white = fx_luma(fx_rgb(pixel)) >= fx_value(base, 0u);
  let colors = u32(fx_value(base, 1u));
  var alpha = pixel.a;
  if (u32(fx_value(base, 2u)) == 1u) {
    alpha = select(0.0, 1.0, pixel.a >= fx_value(base, 3u));
  }
  if ((colors == 1u && white) || (colors == 2u && !white)) {
    alpha = 0.0;
  }
  return fx_pixel(vec3<f32>(select(0.0, 1.0, white)), alpha);
}

fn quib_desaturate(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_from_linear(vec3<f32>(fx_luma(fx_linear(pixel))), pixel.a);
}

fn quib_brightness_to_opacity(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  return fx_pixel(c, pixel.a * clamp(fx_luma(c), 0.0, 1.0));
}

fn quib_posterize(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let steps = max(fx_value(base, 0u) - 1.0, 1.0);
  let c = clamp(fx_rgb(pixel), vec3<f32>(0.0), vec3<f32>(1.0));
  return fx_pixel(round(c * steps) / steps, pixel.a);
}

// -- hue and saturation ----------------------------------------------------------------------

// Weight of a colour range: full within half its width of the centre, fading over the
// feather (all angles in degrees).
fn fx_hue_weight(hue: f32, center: f32, width: f32, feather: f32) -> f32 {
  let d = abs(hue - center - 360.0 * floor((hue - center) / 360.0 + 0.5));
  let inside = d - 0.5 * width;
  if (inside <= 0.0) {
    return 1.0;
  }
  if (feather <= 0.0) {
    return 0.0;
  }
  return clamp(1.0 - inside / feather, 0.0, 1.0);
}

// Perceptual hue (degrees) and chroma of a linear colour.
fn fx_hue_chroma(linear: vec3<f32>) -> vec2<f32> {
  let lab = working_to_oklab(linear);
  let hue = fx_atan2(lab.z, lab.y) * 180.0 / FX_PI;
  return vec2<f32>(select(hue, hue + 360.0, hue < 0.0), length(lab.yz));
}

fn quib_hue_saturation(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  let scale = max(1.0, max(max(c.r, c.g), c.b));
  let hsl = fx_hsl(max(c, vec3<f32>(0.0)) / scale);
  var adjusted = vec3<f32>(fx_value(base, 1u) / 360.0, fx_value(base, 3u) / 100.0,
                           fx_lighten(hsl.z, fx_value(base, 4u) / 100.0));
  if (!fx_on(base, 41u)) {
    var shift = vec3<f32>(fx_value(base, 0u), fx_value(base, 2u), fx_value(base, 4u));
    let hc = fx_hue_chroma(fx_decode(c));
    let presence = clamp(hc.y / 0.02, 0.0, 1.0);
    for (var range = 0u; range < 6u; range = range + 1u) {
      let slot = 5u + 6u * range;
      let w = presence * fx_hue_weight(hc.x, fx_value(base, slot + 3u), fx_value(base, slot + 4u),
                                       fx_value(base, slot + 5u));
      shift = shift + w * vec3<f32>(fx_value(base, slot), fx_value(base, slot + 1u), fx_value(base, slot + 2u));
    }
    adjusted = vec3<f32>(hsl.x + shift.x / 360.0, clamp(hsl.y * (1.0 + shift.y / 100.0), 0.0, 1.0),
                         fx_lighten(hsl.z, shift.z / 100.0));
  }
  return fx_pixel(fx_hsl_rgb(adjusted) * scale, pixel.a);
}

fn quib_vibrance(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  let l = fx_luma(c);
  let spread = max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b);
  var vibrance = fx_value(base, 0u) / 100.0 * (1.0 - clamp(spread, 0.0, 1.0));
  if (fx_on(base, 2u)) {
    let hue = fx_hsl(clamp(c, vec3<f32>(0.0), vec3<f32>(1.0))).x * 360.0;
    vibrance = vibrance * (1.0 - 0.7 * fx_hue_weight(hue, 25.0, 20.0, 20.0));
  }
  let gain = (1.0 + vibrance) * (1.0 + fx_value(base, 1u) / 100.0);
  return fx_pixel(fx_pull_back(vec3<f32>(l) + (c - vec3<f32>(l)) * gain), pixel.a);
}

// -- colour mixing ---------------------------------------------------------------------------

fn quib_photo_filter(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let v = fx_linear(pixel);
  let lens = fx_decode(fx_parameter(base, 0u).rgb);
  var out = mix(v, v * lens, fx_value(base, 1u) / 100.0);
  let before = fx_luma(v);
  let after = fx_luma(out);
  if (fx_on(base, 2u) && after > 0.0) {
    out = out * (before / after);
  }
  return fx_from_linear(out, pixel.a);
}

fn quib_channel_mixer(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  var rows = array<vec3<f32>, 4>();
  for (var out = 0u; out < 4u; out = out + 1u) {
    let slot = 4u * out;
    let weights = vec3<f32>(fx_value(base, slot), fx_value(base, slot + 1u), fx_value(base, slot + 2u));
    rows[out] = vec3<f32>((dot(weights, c) + fx_value(base, slot + 3u)) / 100.0);
  }
  var mixed = vec3<f32>(rows[0].x, rows[1].x, rows[2].x);
  if (fx_on(base, 16u)) {
    mixed = rows[3];
  }
  return fx_pixel(fx_pull_back(mixed), pixel.a);
}

fn quib_color_balance(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  let l = clamp(fx_luma(c), 0.0, 1.0);
  let weights = vec3<f32>(clamp(1.0 - 2.0 * l, 0.0, 1.0), 1.0 - abs(2.0 * l - 1.0), clamp(2.0 * l - 1.0, 0.0, 1.0));
  var shift = vec3<f32>(0.0);
  for (var tone = 0u; tone < 3u; tone = tone + 1u) {
    let slot = 3u * tone;
    shift = shift + weights[tone] *
            vec3<f32>(fx_value(base, slot), fx_value(base, slot + 1u), fx_value(base, slot + 2u));
  }
  var out = c + shift / 200.0;
  if (fx_on(base, 9u)) {
    out = out + vec3<f32>(fx_luma(c) - fx_luma(out));
  }
  return fx_pixel(fx_pull_back(out), pixel.a);
}

// Weights of the nine selective colour ranges: six hues, whites, neutrals and blacks.
fn fx_selective_weights(c: vec3<f32>) -> array<f32, 9> {
  let hi = max(max(c.r, c.g), c.b);
  let lo = min(min(c.r, c.g), c.b);
  return array<f32, 9>(
    max(c.r - max(c.g, c.b), 0.0), max(min(c.r, c.g) - c.b, 0.0), max(c.g - max(c.r, c.b), 0.0),
    max(min(c.g, c.b) - c.r, 0.0), max(c.b - max(c.r, c.g), 0.0), max(min(c.r, c.b) - c.g, 0.0),
    clamp(2.0 * lo - 1.0, 0.0, 1.0), clamp(1.0 - abs(hi - 0.5) - abs(lo - 0.5), 0.0, 1.0),
    clamp(1.0 - 2.0 * hi, 0.0, 1.0));
}

fn quib_selective_color(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let used = fx_lookup(base, 0u, 9u);
  if (used.x == 0.0 && used.y == 0.0) {
    return pixel;
  }
  let c = clamp(fx_rgb(pixel), vec3<f32>(0.0), vec3<f32>(1.0));
  let relative = fx_value(base, 36u) < 0.5;
  let weights = fx_selective_weights(c);
  let ink = vec3<f32>(1.0) - c;
  var change = vec3<f32>(0.0);
  for (var range = 0u; range < 9u; range = range + 1u) {
    let k = fx_lookup(base, 0u, range);
    let amount = k.xyz + vec3<f32>(k.w);
    change = change + weights[range] * select(amount, amount * ink, relative);
  }
  return fx_pixel(vec3<f32>(1.0) - clamp(ink + change, vec3<f32>(0.0), vec3<f32>(1.0)), pixel.a);
}

// Gray from the colour's primary and secondary parts, weighted per hue.
fn quib_black_white(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_rgb(pixel);
  let hi = max(max(c.r, c.g), c.b);
  let lo = min(min(c.r, c.g), c.b);
  let mid = c.r + c.g + c.b - hi - lo;
  var primary = 4u;
  if (hi == c.r) {
    primary = 0u;
  } else if (hi == c.g) {
    primary = 2u;
  }
  var secondary = 1u;
  if (lo == c.r) {
    secondary = 3u;
  } else if (lo == c.g) {
    secondary = 5u;
  }
  let gray = lo + (mid - lo) * fx_value(base, secondary) / 100.0 + (hi - mid) * fx_value(base, primary) / 100.0;
  var out = vec3<f32>(gray);
  if (fx_on(base, 6u)) {
    let tint = fx_hsl(fx_parameter(base, 7u).rgb);
    out = fx_hsl_rgb(vec3<f32>(tint.x, tint.y, clamp(gray, 0.0, 1.0)));
  }
  return fx_pixel(fx_pull_back(out), pixel.a);
}

fn quib_gradient_map(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let t = clamp(fx_luma(fx_rgb(pixel)), 0.0, 1.0);
  let g = fx_gradient(base, t, position);
  let mapped = fx_from_linear(g.rgb, g.a * pixel.a);
  return working_sample_mix(pixel, mapped, fx_value(base, 65u) / 100.0);
}
