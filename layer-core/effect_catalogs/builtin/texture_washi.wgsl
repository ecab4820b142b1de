// Washi: a pulp fBm with long fibres at the given density, and the strands of unryu
// paper laid on warped coordinates.
fn quib_washi(position: vec2<f32>, base: u32) -> f32 {
  let fiber = tx_value(base, 0u);
  let density = tx_value(base, 1u) * 0.25 * fiber * fiber;
  let strands = tx_value(base, 2u) / 100.0;
  let pulp = tx_unit(tx_fbm(position, vec2<f32>(tx_count(3.0)), 3u, tx_salt(base, 3u, 1u)));
  let warped = tx_warp(position, vec2<f32>(tx_count(20.0)), 4.0, tx_salt(base, 3u, 3u));
  var h = 0.45 * pulp;
  for (var strand = 0u; strand < 2u; strand = strand + 1u) {
    let s = f32(strand);
    let p = select(position, warped, strand == 1u);
    h = h + (0.3 + 0.1 * s) * tx_fibres(p, (1.0 + 2.0 * s) * fiber, 0.03 + 0.22 * s, mix(density, 2.0 * strands, s),
                                        0.3 * s, 0.6 * s, 0.1 - 0.05 * s, tx_salt(base, 3u, 2u + 2u * strand));
  }
  return clamp(h, 0.0, 1.0);
}
