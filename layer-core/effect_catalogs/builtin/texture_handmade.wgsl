// Handmade paper: warped felt noise and fBm, random elliptical lumps of the inclusion
// size, fibres and flocs.
fn quib_handmade(position: vec2<f32>, base: u32) -> f32 {
  let amount = tx_value(base, 0u) / 100.0;
  let size = tx_value(base, 1u);
  let q = tx_warp(position, vec2<f32>(tx_count(12.0)), 2.0, tx_salt(base, 2u, 1u));
  let felt = tx_unit(tx_fbm(q, vec2<f32>(tx_count(4.0)), 4u, tx_salt(base, 2u, 2u)));
  let cells = tx_cellular(position, vec2<f32>(tx_count(2.0 * size)), 0.7, tx_salt(base, 2u, 3u));
  let r = tx_hash(cells.id, tx_salt(base, 2u, 4u));
  let shape = tx_ellipse(cells.offset, vec2<f32>(0.25, 0.15) * (0.6 + 0.8 * r.y),
                         tx_direction(r.z, vec2<f32>(1.0, 0.0), 1.0));
  let lump = select(0.0, 1.0 - smoothstep(0.6, 1.0, shape), r.x < amount);
  let fibres = tx_fibres(position, 4.0, 0.06, 1.5, 0.0, 0.0, 0.6, tx_salt(base, 2u, 5u));
  let flocs = tx_unit(tx_noise(position, vec2<f32>(tx_count(0.8)), tx_salt(base, 2u, 6u)));
  return clamp(0.45 * felt + 0.3 * lump + 0.15 * fibres + 0.1 * flocs, 0.0, 1.0);
}
