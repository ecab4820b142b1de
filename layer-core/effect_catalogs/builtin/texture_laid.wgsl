// Laid paper: the close laid wires, the chain lines across them with a shadow along each
// chain, over felt and grain fBm.
fn quib_laid(position: vec2<f32>, base: u32) -> f32 {
  var lines = vec2<f32>(0.0);
  for (var chains = 0u; chains < 2u; chains = chains + 1u) {
    let p = select(position, position.yx, chains == 1u);
    lines[chains] = tx_lines(p, tx_count(tx_value(base, chains)), select(0.06, 0.01, chains == 1u), 4.0 - f32(chains),
                             tx_salt(base, 2u, 1u + chains));
  }
  let laid = lines.x;
  let chain = lines.y;
  let chain_mm = chain * tx_period() / tx_count(tx_value(base, 1u));
  let shadow = 0.15 * exp(-pow((chain_mm - 1.2) / 0.8, 2.0));
  let felt = tx_unit(tx_fbm(position, vec2<f32>(tx_count(2.0)), 3u, tx_salt(base, 2u, 3u)));
  let h = 0.35 + 0.25 * cos(6.28318531 * laid) + 0.2 * tx_thread(chain_mm, 0.4) - shadow + 0.2 * felt;
  return clamp(h, 0.0, 1.0);
}
