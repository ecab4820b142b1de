// Gesso: two brushed coats, one across and one down (the share of downward strokes), each
// of bristle lines and coarser clumps on warped coordinates; the sanding presses the
// ridges down with a smooth minimum; chalk fBm and grit cells.
fn gesso_coat(p: vec2<f32>, brush: f32, salt: u32) -> f32 {
  let q = tx_warp(p, vec2<f32>(tx_count(15.0 * brush)), 2.0 * brush, salt);
  let bristles = tx_lines(q, tx_count(0.25 * brush), 0.3, 3.0, salt + 2u);
  let clumps = tx_lines(q, tx_count(brush), 0.5, 2.0, salt + 3u);
  let strength = tx_unit(tx_noise(q, vec2<f32>(2.0, tx_count(brush)), salt + 4u));
  return 0.4 * tx_thread(bristles, 0.5) + 0.6 * strength * tx_thread(clumps, 0.35);
}

fn quib_gesso(position: vec2<f32>, base: u32) -> f32 {
  let brush = tx_value(base, 0u);
  let down = tx_value(base, 2u) / 100.0;
  var coats = 0.0;
  for (var coat = 0u; coat < 2u; coat = coat + 1u) {
    let p = select(position, position.yx, coat == 1u);
    coats = coats + select(1.0 - down, down, coat == 1u) * gesso_coat(p, brush, tx_salt(base, 3u, 1u + coat));
  }
  let sanded = tx_smin(coats, 1.0 - 0.6 * tx_value(base, 1u) / 100.0, 0.15);
  let chalk = tx_fbm(position, vec2<f32>(tx_count(1.5)), 3u, tx_salt(base, 3u, 3u));
  let grit = tx_cellular(position, vec2<f32>(tx_count(0.12)), 1.0, tx_salt(base, 3u, 4u)).f1;
  return clamp(0.75 * sanded + 0.1 * chalk + 0.1 * grit * tx_detail(0.12) + 0.1, 0.0, 1.0);
}
