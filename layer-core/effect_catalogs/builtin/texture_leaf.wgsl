// Leaf: up to three overlapping leaf blades in each cell of the leaf size, each lobed and
// toothed along its outline, with a midrib and chevron veins at the vein spacing; an fBm
// between the leaves.
fn leaf_blade(p: vec2<f32>, veins: f32, lobes: f32) -> f32 {
  let x = clamp(p.x, -1.0, 1.0);
  let outline = 0.42 * pow(max(1.0 - x * x, 0.0), 0.7) * (1.0 + 0.12 * lobes * cos(9.0 * x)) *
                (1.0 + 0.04 * cos(60.0 * x));
  if (abs(p.x) >= 1.0 || abs(p.y) >= outline) {
    return -1.0;
  }
  let midrib = tx_thread(abs(p.y), 0.03);
  let chevron = (p.x + 0.8 * abs(p.y)) / veins;
  let vein = tx_thread(abs(chevron - round(chevron)) * veins, 0.012);
  let rim = smoothstep(0.0, 0.05, outline - abs(p.y));
  return (0.55 + 0.25 * midrib + 0.15 * vein) * (0.8 + 0.2 * rim);
}

fn quib_leaf(position: vec2<f32>, base: u32) -> f32 {
  let size = tx_value(base, 0u);
  let count = vec2<f32>(tx_count(size));
  let cell_mm = tx_period() / count.x;
  let u = tx_grid(position, count);
  let home = vec2<i32>(floor(u));
  var h = 0.25 + 0.15 * tx_fbm(position, vec2<f32>(tx_count(4.0)), 3u, tx_salt(base, 2u, 1u));
  var layer = -1.0;
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let cell = home + vec2<i32>(i, j);
      let id = tx_wrap(cell, count);
      for (var k = 0u; k < 3u; k = k + 1u) {
        let r = tx_hash(id, tx_salt(base, 2u, 2u + k));
        if (k > 0u && r.w < 0.4) {
          continue;
        }
        let axis = tx_direction(r.z, vec2<f32>(1.0, 0.0), 1.0) * select(1.0, -1.0, fract(8.0 * r.x) < 0.5);
        let local = (u - vec2<f32>(cell) - r.xy) * cell_mm / (0.5 * size * (0.7 + 0.3 * r.w));
        let blade = leaf_blade(vec2<f32>(dot(local, axis), axis.x * local.y - axis.y * local.x),
                               tx_value(base, 1u) / (0.5 * size), r.y);
        let order = f32(k) + r.x;
        if (blade >= 0.0 && order > layer) {
          layer = order;
          h = blade + 0.05 * f32(k);
        }
      }
    }
  }
  return clamp(h, 0.0, 1.0);
}
