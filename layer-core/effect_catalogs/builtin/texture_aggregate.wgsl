// Aggregate: stones at three sizes from cellular distances, rounded when small and
// chipped into facets as the grain grows, set into an fBm skin of binder with fine grit;
// the embedding raises the binder around them.
fn aggregate_stones(p: vec2<f32>, size: f32, chipped: f32, salt: u32) -> f32 {
  let cells = tx_cellular(p, vec2<f32>(tx_count(size)), 0.8, salt);
  let scale = 0.6 + 0.4 * tx_hash(cells.id, salt + 1u).x;
  let round = tx_thread(cells.f1, 0.45 * scale);
  let facet = clamp((cells.f2 - cells.f1) * 2.0 * scale, 0.0, 1.0);
  return scale * mix(round, facet, chipped) * tx_detail(size);
}

fn quib_aggregate(position: vec2<f32>, base: u32) -> f32 {
  let grain = tx_value(base, 0u);
  let chipped = smoothstep(0.5, 6.0, grain);
  var stones = 0.0;
  for (var size = 0u; size < 3u; size = size + 1u) {
    let scale = exp2(-f32(size));
    stones = max(stones, (1.0 - 0.2 * f32(size)) * aggregate_stones(position, scale * grain, chipped,
                                                                     tx_salt(base, 2u, 1u + 2u * size)));
  }
  let skin = tx_unit(tx_fbm(position, vec2<f32>(tx_count(2.0 * grain)), 3u, tx_salt(base, 2u, 7u)));
  let grit = tx_unit(tx_noise(position, vec2<f32>(tx_count(0.1)), tx_salt(base, 2u, 8u)));
  let binder = 0.15 + 0.5 * tx_value(base, 1u) / 100.0 + 0.1 * skin + 0.05 * grit;
  return clamp(max(stones, binder), 0.0, 1.0);
}
