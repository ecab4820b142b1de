// Wood: growth rings from lines pushed around elliptical knots and warped, with fibres
// and streaks along the grain, and checks (cracks along the grain) that grow with the
// weathering, which also wears the soft wood between the rings.
fn quib_wood(position: vec2<f32>, base: u32) -> f32 {
  let rings = tx_value(base, 0u);
  let weathering = tx_value(base, 1u) / 100.0;
  let knots = tx_value(base, 2u) / 100.0;
  let knot_cells = vec2<f32>(tx_count(60.0));
  let cells = tx_cellular(position, knot_cells, 0.7, tx_salt(base, 3u, 1u));
  let r = tx_hash(cells.id, tx_salt(base, 3u, 2u));
  let cell_mm = tx_period() / knot_cells.x;
  let knot = select(0.0, 1.0, r.x < knots);
  let d = tx_ellipse(cells.offset * cell_mm, vec2<f32>(4.0 + 6.0 * r.y, 2.5 + 3.0 * r.y), vec2<f32>(1.0, 0.0));
  let push = knot * 6.0 * exp(-d * d * 0.5) * sign(cells.offset.y);
  let q = tx_warp(position, vec2<f32>(3.0, tx_count(40.0)), 3.0, tx_salt(base, 3u, 3u)) + vec2<f32>(0.0, push);
  // Growth rings and checks are lines along the grain; fibres, streaks and the runs of the
  // checks are noise stretched along it.
  let spacings = array<f32, 2>(rings, 12.0);
  var lines = vec2<f32>(0.0);
  for (var k = 0u; k < 2u; k = k + 1u) {
    lines[k] = tx_lines(q, tx_count(spacings[k]), 0.2 + 0.3 * f32(k), 2.0 + f32(k), tx_salt(base, 3u, 4u + 3u * k));
  }
  let stretch = array<vec2<f32>, 3>(vec2<f32>(8.0, 0.3), vec2<f32>(30.0, 2.0), vec2<f32>(25.0, 12.0));
  var grain = vec3<f32>(0.0);
  for (var k = 0u; k < 3u; k = k + 1u) {
    let n = vec2<f32>(tx_count(stretch[k].x), tx_count(stretch[k].y));
    grain[k] = tx_unit(tx_noise(q, n, tx_salt(base, 3u, 5u + k)));
  }
  let late = smoothstep(0.15, 0.0, lines.x);
  let worn = mix(0.7, late, weathering);
  let fibres = grain.x;
  let streaks = grain.y;
  let check_line = lines.y;
  let check_run = smoothstep(0.6, 0.9, grain.z);
  let check = weathering * check_run * smoothstep(0.03, 0.0, check_line);
  let knot_core = knot * smoothstep(1.0, 0.6, d);
  let h = 0.55 * worn + 0.15 * fibres + 0.15 * streaks + 0.15 - 0.5 * check - 0.2 * knot_core;
  return clamp(h, 0.0, 1.0);
}
