// Watercolour paper: felt mounds from warped cells, an fBm tooth, cotton and wool fibres.
// Pressing flattens the mounds towards the tooth.
fn quib_watercolor(position: vec2<f32>, base: u32) -> f32 {
  let felt = tx_value(base, 0u);
  let pressing = tx_value(base, 1u) / 100.0;
  let cells = vec2<f32>(tx_count(1.5 * felt));
  let q = tx_warp(position, cells, 0.4 * felt, tx_salt(base, 2u, 1u));
  let mound = 1.0 - smoothstep(0.0, 0.9, tx_cellular(q, cells, 0.9, tx_salt(base, 2u, 2u)).f1);
  let tooth = tx_unit(tx_fbm(position, vec2<f32>(tx_count(0.5 * felt)), 3u, tx_salt(base, 2u, 3u)));
  var fibres = 0.0;
  for (var wool = 0u; wool < 2u; wool = wool + 1u) {
    let w = f32(wool);
    fibres = max(fibres, tx_fibres(position, (3.0 - 1.5 * w) * felt, 0.04 + 0.04 * w, 1.5 - w, 0.0, 0.0, 0.3 + 0.5 * w,
                                   tx_salt(base, 2u, 4u + wool)));
  }
  let raised = 0.55 * mound + 0.3 * tooth + 0.15 * fibres;
  return clamp(mix(raised, 0.3 + 0.3 * tooth, pressing), 0.0, 1.0);
}
