// Embossed tissue: in each cell of the motif spacing a rosette turned by a random angle
// (a spiral centre, petals and a leaf), over warped pebble cells, with fuzz and fibres.
fn quilt_rosette(q: vec2<f32>) -> f32 {
  let r = length(q);
  let angle = atan2(q.y, q.x);
  let spiral = tx_thread(abs(fract(r * 6.0 - angle / TX_TAU) - 0.5), 0.25) * smoothstep(0.18, 0.12, r);
  let petal_edge = 0.32 + 0.08 * cos(5.0 * angle);
  let petals = smoothstep(petal_edge + 0.02, petal_edge - 0.02, r) * smoothstep(0.12, 0.16, r);
  let leaf = smoothstep(1.0, 0.8, tx_ellipse(q - vec2<f32>(0.36, 0.0), vec2<f32>(0.1, 0.04), vec2<f32>(1.0, 0.0)));
  return max(max(spiral, 0.8 * petals), 0.7 * leaf);
}

fn quib_quilt(position: vec2<f32>, base: u32) -> f32 {
  let spacing = tx_value(base, 0u);
  let count = vec2<f32>(tx_count(spacing));
  let u = tx_grid(position, count);
  let cell = vec2<i32>(floor(u));
  let r = tx_hash(tx_wrap(cell, count), tx_salt(base, 1u, 1u));
  let axis = tx_direction(r.x, vec2<f32>(1.0, 0.0), 1.0) * select(1.0, -1.0, r.y < 0.5);
  let f = u - floor(u) - vec2<f32>(0.5);
  let q = vec2<f32>(dot(f, axis), axis.x * f.y - axis.y * f.x);
  let motif = quilt_rosette(q);
  let w = tx_warp(position, vec2<f32>(tx_count(8.0)), 0.8, tx_salt(base, 1u, 2u));
  let pebbles = 1.0 - tx_cellular(w, vec2<f32>(tx_count(2.5)), 0.9, tx_salt(base, 1u, 3u)).f1;
  let fuzz = tx_unit(tx_noise(position, vec2<f32>(tx_count(0.3)), tx_salt(base, 1u, 4u)));
  let fibres = tx_fibres(position, 2.0, 0.03, 1.0, 0.0, 0.0, 0.6, tx_salt(base, 1u, 5u));
  return clamp(0.25 + 0.45 * motif + 0.15 * pebbles + 0.08 * fuzz + 0.07 * fibres, 0.0, 1.0);
}
