// Drawing paper: an fBm tooth with fibres, calendered (its peaks pressed down by a
// smooth minimum) the more the finish.
fn quib_drawing(position: vec2<f32>, base: u32) -> f32 {
  let tooth = tx_value(base, 0u);
  let finish = tx_value(base, 1u) / 100.0;
  let grain = tx_unit(tx_fbm(position, vec2<f32>(tx_count(tooth)), 3u, tx_salt(base, 2u, 1u)));
  let fibres = tx_fibres(position, 8.0 * tooth, 0.03, 0.7, 0.0, 0.0, 0.2, tx_salt(base, 2u, 2u));
  return clamp(tx_smin(max(grain, 0.8 * fibres), 1.0 - 0.5 * finish, 0.1), 0.0, 1.0);
}
