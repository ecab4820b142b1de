fn quib_solid_color(pixel: vec4<f32>, position: vec2<f32>, base: u32) -> vec4<f32> {
  let c = fx_parameter(base, 0u);
  return fx_pixel(c.rgb, c.a);
}
