// Crackle: a crack network along the borders between the nearest and the next nearest
// jittered cell sites; the gap widens the cracks, and the folds bend each plate's surface
// into creases as on crumpled paper.
fn quib_crackle(position: vec2<f32>, base: u32) -> f32 {
  let size = tx_value(base, 0u);
  let gap = tx_value(base, 1u);
  let folds = tx_value(base, 2u) / 100.0;
  let count = vec2<f32>(tx_count(size));
  let q = tx_warp(position, vec2<f32>(tx_count(2.0 * size)), 0.15 * size, tx_salt(base, 3u, 1u));
  let cells = tx_cellular(q, count, 0.9, tx_salt(base, 3u, 2u));
  let border = 0.5 * (cells.f2 - cells.f1) * tx_period() / count.x;
  let crack = smoothstep(0.5 * gap + 0.05, 0.5 * gap - 0.05 + 1e-3, border);
  let dome = 1.0 - 0.3 * cells.f1 * cells.f1;
  let crease = 1.0 - abs(tx_fbm(q, vec2<f32>(tx_count(0.7 * size)), 3u, tx_salt(base, 3u, 3u)));
  let rim = smoothstep(0.0, 0.4, border);
  let surface = mix(dome, crease, folds) * mix(0.7, 1.0, rim);
  let grain = tx_unit(tx_noise(position, vec2<f32>(tx_count(0.3)), tx_salt(base, 3u, 4u)));
  return clamp(0.85 * surface * (1.0 - crack) + 0.1 * grain + 0.05, 0.0, 1.0);
}
