// Honeycomb pastel paper: two elliptical dimples in each cell of a warped grid, over felt
// fibres.
fn quib_honeycomb(position: vec2<f32>, base: u32) -> f32 {
  let pitch = tx_value(base, 0u);
  let cells = vec2<f32>(tx_count(pitch), tx_count_even(pitch * 0.866));
  let u = tx_grid(tx_warp(position, vec2<f32>(tx_count(4.0 * pitch)), 0.15 * pitch, tx_salt(base, 1u, 1u)), cells);
  let f = u - floor(u);
  let first = tx_ellipse(f - vec2<f32>(0.25, 0.3), vec2<f32>(0.3, 0.22), vec2<f32>(0.8776, 0.4794));
  let second = tx_ellipse(f - vec2<f32>(0.75, 0.8), vec2<f32>(0.3, 0.22), vec2<f32>(0.8776, -0.4794));
  let dimple = smoothstep(0.5, 1.0, min(first, second));
  let felt = tx_fibres(position, 2.5, 0.05, 1.0, 0.0, 0.0, 0.4, tx_salt(base, 1u, 2u));
  return clamp(0.15 + 0.7 * dimple + 0.15 * felt, 0.0, 1.0);
}
