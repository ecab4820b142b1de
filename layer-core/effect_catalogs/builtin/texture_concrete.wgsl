// Concrete: an fBm paste with sand cells of the grain size, pores of two sizes on a
// periodic grid (as many as the pores share asks), and scratches drawn as fibres.
fn concrete_pores(p: vec2<f32>, size: f32, share: f32, salt: u32) -> f32 {
  let cells = tx_cellular(p, vec2<f32>(tx_count(3.0 * size)), 0.8, salt);
  let r = tx_hash(cells.id, salt + 1u);
  let radius = (0.4 + 0.6 * r.y) * size / (3.0 * size) * 0.5;
  return select(0.0, tx_thread(cells.f1, radius), r.x < share);
}

fn quib_concrete(position: vec2<f32>, base: u32) -> f32 {
  let grain = tx_value(base, 0u);
  let pores = tx_value(base, 1u) / 100.0;
  let pore = tx_value(base, 2u);
  let paste = tx_unit(tx_fbm(position, vec2<f32>(tx_count(6.0)), 4u, tx_salt(base, 4u, 1u)));
  let sand = 1.0 - tx_cellular(position, vec2<f32>(tx_count(grain)), 1.0, tx_salt(base, 4u, 2u)).f1;
  var holes = 0.0;
  for (var small = 0u; small < 2u; small = small + 1u) {
    holes = max(holes, concrete_pores(position, select(1.0, 0.35, small == 1u) * pore, pores,
                                      tx_salt(base, 4u, 3u + 2u * small)));
  }
  let scratches = tx_fibres(position, 30.0, 0.08, 2.0 * tx_value(base, 3u) / 100.0, 0.4, 0.3, 0.02,
                            tx_salt(base, 4u, 7u));
  let h = 0.5 * paste + 0.35 * sand * tx_detail(grain) + 0.15 - 0.5 * holes - 0.3 * scratches;
  return clamp(h, 0.0, 1.0);
}
