// Canvas: woven threads whose lines wander with the irregularity; the priming fills the
// weave up to its level averaged over 12 points of a disc; an fBm skin on top.
fn canvas_weave(p: vec2<f32>, count: vec2<f32>, wander: f32, salt: u32) -> f32 {
  return tx_weave(tx_warp(p, vec2<f32>(4.0), wander, salt), count, 0.85);
}

fn quib_canvas(position: vec2<f32>, base: u32) -> f32 {
  let spacing = 10.0 / tx_value(base, 0u);
  let count = vec2<f32>(tx_count_even(spacing));
  let wander = 0.6 * spacing * tx_value(base, 1u) / 100.0;
  let salt = tx_salt(base, 3u, 1u);
  var weave = 0.0;
  var level = 0.0;
  for (var i = 0u; i < 13u; i = i + 1u) {
    let offset = select(vec2<f32>(0.0), tx_disc(i - 1u, 12u) * spacing, i > 0u);
    let h = canvas_weave(position + offset, count, wander, salt);
    if (i == 0u) {
      weave = h;
    } else {
      level = level + h;
    }
  }
  let primed = max(weave, level / 12.0 + 0.1);
  let skin = tx_fbm(position, vec2<f32>(tx_count(1.0)), 2u, tx_salt(base, 3u, 2u));
  return clamp(mix(weave, primed, tx_value(base, 2u) / 100.0) * 0.9 + 0.05 * skin + 0.05, 0.0, 1.0);
}
