// Newsprint: warped fBm flocs over a fine grain and fine cells, with hair fibres and the
// thicker shives of coarse pulp; the fuzz raises the fibres.
fn quib_newsprint(position: vec2<f32>, base: u32) -> f32 {
  let flocs = tx_value(base, 0u);
  let fuzz = tx_value(base, 1u) / 100.0;
  let cells = vec2<f32>(tx_count(flocs));
  let q = tx_warp(position, cells, 0.5 * flocs, tx_salt(base, 2u, 1u));
  let floc = tx_unit(tx_fbm(q, cells, 3u, tx_salt(base, 2u, 2u)));
  let grain = tx_unit(tx_noise(position, vec2<f32>(tx_count(0.08)), tx_salt(base, 2u, 3u)));
  let fine = tx_cellular(position, vec2<f32>(tx_count(0.15)), 1.0, tx_salt(base, 2u, 4u)).f1;
  var fibres = 0.0;
  for (var shive = 0u; shive < 2u; shive = shive + 1u) {
    let s = f32(shive);
    let strength = mix(0.4 + 0.6 * fuzz, 0.8, s);
    fibres = max(fibres, strength * tx_fibres(position, 2.0 - 0.8 * s, 0.02 + 0.1 * s, mix(2.0 * fuzz, 0.3, s),
                                              0.0, 0.0, 0.5 - 0.4 * s, tx_salt(base, 2u, 5u + shive)));
  }
  let h = 0.5 * floc + 0.15 * grain + 0.1 * fine + 0.25 * fibres;
  return clamp(h, 0.0, 1.0);
}
