// Host names of lookup preparations.

fn prep_parameter(dependency: u32, slot: u32) -> vec4<f32> {
  return host_params[host.dependency_slots[dependency / 4u][dependency % 4u] + slot];
}

fn prep_store(index: u32, value: vec4<f32>) {
  host_outputs[index] = value;
}

fn prep_texel_size() -> f32 {
  return host.scalars.x;
}
