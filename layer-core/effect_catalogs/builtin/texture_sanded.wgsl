// Sanded pastel paper: grit grains, each with a thread's rounded profile, set into an fBm
// binder, their tops worn flat under a smooth minimum. Grains finer than two texels are
// drawn two texels large with their relief lowered in proportion, as it averages out over
// a texel, so that fine grit still shows as a stipple.
fn quib_sanded(position: vec2<f32>, base: u32) -> f32 {
  let grit = tx_value(base, 0u);
  let size = max(grit, 2.0 * tx_texel());
  let cells = tx_cellular(position, vec2<f32>(tx_count(size)), 0.9, tx_salt(base, 1u, 1u));
  let grain = tx_thread(cells.f1 * size, 0.55 * size) * (0.7 + 0.3 * tx_hash(cells.id, tx_salt(base, 1u, 2u)).x);
  let relief = mix(0.5, grain, grit / size);
  let binder = 0.35 + 0.15 * tx_fbm(position, vec2<f32>(tx_count(4.0 * grit)), 2u, tx_salt(base, 1u, 3u));
  let h = tx_smin(tx_smax(relief, binder, 0.1), 0.85, 0.1);
  return clamp(h, 0.0, 1.0);
}
