// Papyrus: a layer of strips across and a layer of strips down, with jittered edges; in
// each strip fibre bundles and veins run along its length; an fBm grain over both. The
// across and down values weight the two layers.
fn papyrus_layer(p: vec2<f32>, width: f32, salt: u32) -> f32 {
  let count = tx_count(width);
  let edge = tx_lines(p, count, 0.08, 6.0, salt);
  let strip = smoothstep(0.0, 0.06, edge);
  let bundles = tx_lines(p, count * 8.0, 0.15, 3.0, salt + 1u);
  let veins = tx_lines(p, count * 2.0, 0.3, 2.0, salt + 2u);
  return strip * (0.55 + 0.3 * tx_thread(bundles, 0.5) + 0.15 * smoothstep(0.08, 0.0, veins));
}

fn quib_papyrus(position: vec2<f32>, base: u32) -> f32 {
  let width = tx_value(base, 0u);
  var layers = vec2<f32>(0.0);
  for (var down = 0u; down < 2u; down = down + 1u) {
    let p = select(position, position.yx, down == 1u);
    layers[down] = papyrus_layer(p, width, tx_salt(base, 3u, 1u + 3u * down)) * tx_value(base, 1u + down) / 100.0;
  }
  let across = layers.x;
  let down = layers.y;
  let grain = tx_fbm(position, vec2<f32>(tx_count(1.0)), 3u, tx_salt(base, 3u, 7u));
  return clamp(0.2 + 0.45 * max(across, down) + 0.25 * min(across, down) + 0.1 * grain, 0.0, 1.0);
}
