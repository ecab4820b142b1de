// Fabric: warp and weft threads with slubs (thick and thin stretches) and twist, woven
// over and under; the openness leaves gaps between them, the priming fills them; fibres
// and noise on top.
fn fabric_thread(across: f32, along: f32, width: f32, twist: f32) -> f32 {
  return tx_thread(across, width) * (0.85 + 0.15 * cos(TX_TAU * (along * 3.0 + across * twist)));
}

fn quib_fabric(position: vec2<f32>, base: u32) -> f32 {
  let spacing = 10.0 / tx_value(base, 0u);
  let irregular = tx_value(base, 1u) / 100.0;
  let fill = 1.0 - 0.7 * tx_value(base, 2u) / 100.0;
  let count = vec2<f32>(tx_count_even(spacing));
  let q = tx_warp(position, vec2<f32>(tx_count(6.0 * spacing)), 0.3 * spacing * irregular, tx_salt(base, 4u, 1u));
  let u = tx_grid(q, count);
  let cell = vec2<i32>(floor(u));
  let f = u - floor(u) - vec2<f32>(0.5);
  var threads = vec2<f32>(0.0);
  for (var axis = 0u; axis < 2u; axis = axis + 1u) {
    let along = select(vec2<f32>(count.x, 4.0), vec2<f32>(4.0, count.y), axis == 1u);
    let slub = 1.0 + irregular * 0.5 * tx_noise(q, along, tx_salt(base, 4u, 2u + axis));
    threads[axis] = fabric_thread(abs(f[axis]), u[1u - axis], 0.5 * fill * slub, 2.0);
  }
  let warp = threads.x;
  let weft = threads.y;
  var h = max(0.6 * warp, weft);
  if (((cell.x + cell.y) & 1) == 0) {
    h = max(warp, 0.6 * weft);
  }
  let primed = max(h, 0.5 * tx_value(base, 3u) / 100.0 + 0.1);
  let fibres = tx_fibres(position, 1.5 * spacing, 0.03, 1.0, 0.0, 0.0, 0.5, tx_salt(base, 4u, 4u));
  let noise = tx_fbm(position, vec2<f32>(tx_count(0.5)), 2u, tx_salt(base, 4u, 5u));
  return clamp(0.85 * mix(h, primed, tx_value(base, 3u) / 100.0) + 0.1 * fibres + 0.05 * noise, 0.0, 1.0);
}
