// Host names of paper texture programs. Texture positions are millimetres on the paper;
// the texel size is in millimetres too.

fn tx_period() -> f32 {
  return host.scalars.z;
}

fn tx_texel() -> f32 {
  return host.scalars.x;
}
