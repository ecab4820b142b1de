fn quib_paper(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  return fx_pixel(fx_parameter(base, 0u).rgb, 1.0);
}
