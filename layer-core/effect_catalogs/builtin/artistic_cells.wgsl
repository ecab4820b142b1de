// Cell filters. The picture is cut into square cells; integer hashes of a cell and a seed
// give each cell its random numbers, a random point and a place in a deterministic order
// (an ordered-dither rank), and the filters move or recolour whole cells with them.

const AC_TAU = 6.28318531;

fn ac_value(base: u32, slot: u32) -> f32 {
  return fx_parameter(base, slot).x;
}

fn ac_hash(cell: vec2<i32>, seed: u32) -> u32 {
  var h = (bitcast<u32>(cell.x) * 0x27d4eb2du) ^ (bitcast<u32>(cell.y) * 0x165667b1u) ^ (seed * 0x9e3779b9u);
  h = (h ^ (h >> 15u)) * 0x2c1b3c6du;
  h = (h ^ (h >> 12u)) * 0x297a2d39u;
  return h ^ (h >> 15u);
}

fn ac_unit(h: u32) -> f32 {
  return f32(h >> 8u) / 16777216.0;
}

// A random point of the cell, in cell units.
fn ac_point(cell: vec2<i32>, seed: u32) -> vec2<f32> {
  return vec2<f32>(ac_unit(ac_hash(cell, seed)), ac_unit(ac_hash(cell, seed + 0x51u)));
}

// A random point of the unit disc.
fn ac_disc(cell: vec2<i32>, seed: u32) -> vec2<f32> {
  let p = ac_point(cell, seed);
  let angle = AC_TAU * p.y;
  return sqrt(p.x) * vec2<f32>(cos(angle), sin(angle));
}

// The cell's rank in an 8 x 8 ordered-dither matrix, in [0, 1): cells of a neighbourhood
// take their turns evenly as a density grows.
fn ac_order(cell: vec2<i32>) -> f32 {
  let x = bitcast<u32>(cell.x) & 7u;
  let y = bitcast<u32>(cell.y) & 7u;
  let v = x ^ y;
  let rank = ((v & 1u) << 5u) | ((y & 1u) << 4u) | ((v & 2u) << 2u) | ((y & 2u) << 1u) | ((v & 4u) >> 1u) |
             ((y & 4u) >> 2u);
  return (f32(rank) + 0.5) / 64.0;
}

fn ac_cell(position: vec2<f32>, size: f32) -> vec2<i32> {
  return vec2<i32>(floor(position / max(size, 1.0)));
}

// Cells taken in dither order up to the density move by a random offset within the spread.
fn quib_dither_spread(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let cell = ac_cell(position, ac_value(base, 1u));
  if (ac_order(cell) >= ac_value(base, 2u) / 100.0) {
    return pixel;
  }
  return fx_sample_nearest(position + ac_disc(cell, 0x5eedu) * ac_value(base, 0u));
}

// Cells chosen at random (by the seed) up to the density move by a random offset.
fn quib_scatter(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let seed = u32(ac_value(base, 3u));
  let cell = ac_cell(position, ac_value(base, 1u));
  if (ac_unit(ac_hash(cell, seed ^ 0xa511e9b3u)) >= ac_value(base, 2u) / 100.0) {
    return pixel;
  }
  return fx_sample_nearest(position + ac_disc(cell, seed) * ac_value(base, 0u));
}

// Each pixel takes the colour at the nearest random cell point; the stretch widens the
// cells one way and narrows them the other.
fn quib_crystallize(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let f = exp2(0.5 * ac_value(base, 1u) / 100.0);
  let shape = max(ac_value(base, 0u), 1.0) * vec2<f32>(f, 1.0 / f);
  let u = position / shape;
  let home = vec2<i32>(floor(u));
  var nearest = u;
  var best = 1e30;
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let cell = home + vec2<i32>(i, j);
      let site = vec2<f32>(cell) + ac_point(cell, 7u);
      let d = dot(site - u, site - u);
      if (d < best) {
        best = d;
        nearest = site;
      }
    }
  }
  return fx_sample(nearest * shape);
}
