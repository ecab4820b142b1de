// Periodic procedural primitives of the paper textures. Positions are millimetres on the
// paper. Every grid fits a whole number of cells into the texture's period (tx_period)
// and wraps its cell indexes modulo those counts, so that everything built from these
// primitives repeats exactly over the period and the paper tiles without seams. Heights
// are in [0, 1]; detail finer than a texel (tx_texel) fades out.

const TX_TAU = 6.283185307;

fn tx_value(base: u32, slot: u32) -> f32 {
  return fx_parameter(base, slot).x;
}

// A salt for feature `feature` of the texture whose seed parameter is at `slot`.
fn tx_salt(base: u32, slot: u32, feature: u32) -> u32 {
  return u32(tx_value(base, slot)) * 0x9e3779b9u + feature * 0x632be5abu;
}

fn tx_mix(x: u32) -> u32 {
  var h = (x ^ (x >> 16u)) * 0x7feb352du;
  h = (h ^ (h >> 15u)) * 0x846ca68bu;
  return h ^ (h >> 16u);
}

fn tx_cell_hash(cell: vec2<i32>, salt: u32) -> u32 {
  return tx_mix((bitcast<u32>(cell.x) * 0x8da6b343u) ^ (bitcast<u32>(cell.y) * 0xd8163841u) ^ (salt * 0xcb1ab31fu));
}

// Four random numbers in [0, 1) of a cell and a salt.
fn tx_hash(cell: vec2<i32>, salt: u32) -> vec4<f32> {
  let a = tx_cell_hash(cell, salt);
  let b = tx_mix(a ^ 0x5bd1e995u);
  return vec4<f32>(vec4<u32>(a & 0xffffu, a >> 16u, b & 0xffffu, b >> 16u)) / 65536.0;
}

// A direction from a random number in [0, 1): half a turn around `axis`, narrowed by
// `spread` (1 for all directions, 0 for the axis itself); lines drawn along it cover
// every orientation.
fn tx_direction(r: f32, axis: vec2<f32>, spread: f32) -> vec2<f32> {
  let t = (2.0 * r - 1.0) * spread;
  let d = vec2<f32>(1.0 - t * t, 2.0 * t) / (1.0 + t * t);
  return vec2<f32>(d.x * axis.x - d.y * axis.y, d.x * axis.y + d.y * axis.x);
}

// Number of cells of about `size` millimetres that fit the period: whole, at least one.
fn tx_count(size: f32) -> f32 {
  return max(1.0, round(tx_period() / max(size, 1e-3)));
}

// The same, but even, for patterns that alternate from cell to cell.
fn tx_count_even(size: f32) -> f32 {
  return max(2.0, 2.0 * round(0.5 * tx_period() / max(size, 1e-3)));
}

fn tx_wrap(cell: vec2<i32>, count: vec2<f32>) -> vec2<i32> {
  let n = vec2<i32>(count);
  return ((cell % n) + n) % n;
}

// Cell coordinates of a position on a grid of `count` cells per period.
fn tx_grid(p: vec2<f32>, count: vec2<f32>) -> vec2<f32> {
  return p / tx_period() * count;
}

// 1 for detail of this size (millimetres) or larger than two texels, fading to 0 below.
fn tx_detail(size: f32) -> f32 {
  return clamp(size / (2.0 * tx_texel()) - 0.5, 0.0, 1.0);
}

// Gradient noise in about [-1, 1].
fn tx_noise(p: vec2<f32>, count: vec2<f32>, salt: u32) -> f32 {
  let u = tx_grid(p, count);
  let c = vec2<i32>(floor(u));
  let f = u - floor(u);
  let s = f * f * f * (f * (f * 6.0 - vec2<f32>(15.0)) + vec2<f32>(10.0));
  var sum = 0.0;
  for (var k = 0; k < 4; k = k + 1) {
    let corner = vec2<i32>(k & 1, k >> 1u);
    let h = tx_cell_hash(tx_wrap(c + corner, count), salt);
    let g = vec2<f32>(f32(h & 0xffffu), f32(h >> 16u)) / 32768.0 - vec2<f32>(1.0);
    let w = mix(vec2<f32>(1.0) - s, s, vec2<f32>(corner));
    sum = sum + w.x * w.y * dot(g, f - vec2<f32>(corner));
  }
  return 2.0 * sum;
}

// Fractal sum of noise octaves, each with twice the cells of the one before, in about
// [-1, 1]; octaves finer than a texel fade out.
fn tx_fbm(p: vec2<f32>, count: vec2<f32>, octaves: u32, salt: u32) -> f32 {
  var sum = 0.0;
  var total = 0.0;
  var weight = 0.5;
  var n = count;
  for (var i = 0u; i < octaves; i = i + 1u) {
    let w = weight * tx_detail(tx_period() / max(n.x, n.y));
    sum = sum + w * tx_noise(p, n, salt + i);
    total = total + weight;
    weight = weight * 0.5;
    n = n * 2.0;
  }
  return sum / total;
}

// The position moved by a periodic noise field of up to `reach` millimetres.
fn tx_warp(p: vec2<f32>, count: vec2<f32>, reach: f32, salt: u32) -> vec2<f32> {
  var q = p;
  for (var axis = 0u; axis < 2u; axis = axis + 1u) {
    q[axis] = p[axis] + reach * tx_noise(p, count, salt + axis);
  }
  return q;
}

// Nearest and second-nearest jittered cell sites, in cell units; `id` is the wrapped cell
// of the nearest site and `offset` the way from the position to it.
struct TxCells {
  f1: f32,
  f2: f32,
  id: vec2<i32>,
  offset: vec2<f32>,
}

fn tx_cellular(p: vec2<f32>, count: vec2<f32>, jitter: f32, salt: u32) -> TxCells {
  let u = tx_grid(p, count);
  let home = vec2<i32>(floor(u));
  var best = TxCells(1e9, 1e9, home, vec2<f32>(0.0));
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let cell = home + vec2<i32>(i, j);
      let id = tx_wrap(cell, count);
      let site = vec2<f32>(cell) + vec2<f32>(0.5) + jitter * (tx_hash(id, salt).xy - vec2<f32>(0.5));
      let d = length(site - u);
      if (d < best.f1) {
        best.f2 = best.f1;
        best = TxCells(d, best.f2, id, site - u);
      } else if (d < best.f2) {
        best.f2 = d;
      }
    }
  }
  return best;
}

// Distance, in line spacings (0 on a line, 0.5 between two), to the nearest of `count`
// lines across the period along x, each wobbling sideways by up to `wobble` spacings with
// `bends` waves per period.
fn tx_lines(p: vec2<f32>, count: f32, wobble: f32, bends: f32, salt: u32) -> f32 {
  let v = p.y / tx_period() * count + wobble * tx_noise(p, vec2<f32>(bends, count), salt);
  return abs(v - round(v));
}

// Height of a round thread at distance d from its axis, for the half width w.
fn tx_thread(d: f32, w: f32) -> f32 {
  let t = clamp(d / max(w, 1e-4), 0.0, 1.0);
  return sqrt(1.0 - t * t);
}

// Plain weave of count.x warp threads (running along y) and count.y weft threads per
// period (both even), each thread `fill` of its spacing wide; the thread on top changes
// from cell to cell.
fn tx_weave(p: vec2<f32>, count: vec2<f32>, fill: f32) -> f32 {
  let u = tx_grid(p, count);
  let cell = vec2<i32>(floor(u));
  let f = u - floor(u) - vec2<f32>(0.5);
  let warp = tx_thread(abs(f.x), 0.5 * fill);
  let weft = tx_thread(abs(f.y), 0.5 * fill);
  if (((cell.x + cell.y) & 1) == 0) {
    return max(warp * (0.65 + 0.35 * cos(3.14159265 * f.y)), 0.55 * weft);
  }
  return max(weft * (0.65 + 0.35 * cos(3.14159265 * f.x)), 0.55 * warp);
}

// Fibres of about `length` millimetres and `width` wide, `per_cell` of them (up to 32) in
// each cell of half a length; their directions spread by 1 - alignment around the angle
// `angle` (radians), and `curl` bends them. A fibre finer than two texels is drawn two
// texels wide and proportionally lower, so that it keeps the share of the surface it
// covers instead of vanishing.
fn tx_fibres(p: vec2<f32>, length: f32, width: f32, per_cell: f32, angle: f32, alignment: f32, curl: f32,
             salt: u32) -> f32 {
  let count = vec2<f32>(tx_count(0.5 * length));
  let cell_mm = tx_period() / count.x;
  let u = tx_grid(p, count);
  let home = vec2<i32>(floor(u));
  let fibres = min(u32(ceil(per_cell)), 32u);
  let drawn = max(width, 2.0 * tx_texel());
  let axis = vec2<f32>(cos(angle), sin(angle));
  var h = 0.0;
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let cell = home + vec2<i32>(i, j);
      let id = tx_wrap(cell, count);
      for (var k = 0u; k < fibres; k = k + 1u) {
        let r = tx_hash(id, salt + k);
        if (f32(k) + r.w >= per_cell) {
          continue;
        }
        let dir = tx_direction(r.z, axis, 1.0 - alignment);
        let local = u - vec2<f32>(cell) - r.xy;
        let along = dot(local, dir);
        let across = dot(local, vec2<f32>(-dir.y, dir.x)) - curl * along * along;
        if (abs(along) < 1.0) {
          h = max(h, tx_thread(abs(across) * cell_mm, 0.5 * drawn) * (1.0 - along * along));
        }
      }
    }
  }
  return h * width / drawn;
}

// Normalised distance of q from the centre of an ellipse with the given radii whose
// first axis points along the unit vector `axis`: below 1 inside.
fn tx_ellipse(q: vec2<f32>, radii: vec2<f32>, axis: vec2<f32>) -> f32 {
  return length(vec2<f32>(dot(q, axis), axis.x * q.y - axis.y * q.x) / radii);
}

fn tx_smin(a: f32, b: f32, k: f32) -> f32 {
  let h = clamp(0.5 + 0.5 * (b - a) / max(k, 1e-6), 0.0, 1.0);
  return mix(b, a, h) - k * h * (1.0 - h);
}

fn tx_smax(a: f32, b: f32, k: f32) -> f32 {
  return -tx_smin(-a, -b, k);
}

// Point i of `count` spread evenly over the unit disc.
fn tx_disc(i: u32, count: u32) -> vec2<f32> {
  let angle = f32(i) * 2.39996323;
  return sqrt((f32(i) + 0.5) / f32(count)) * vec2<f32>(cos(angle), sin(angle));
}

fn tx_unit(x: f32) -> f32 {
  return 0.5 + 0.5 * x;
}
