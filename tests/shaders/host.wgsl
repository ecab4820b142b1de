// Test host of the built-in shader modules: defines the names of host interface 5 over
// storage buffers and one uniform block, so that a program's module list joined after
// this text compiles as one unit and its entry points can run in compute shaders. This
// part is common to every program; host_filters.wgsl, host_textures.wgsl and
// host_lookups.wgsl add the names of each role, so that a module that uses a name of
// another role does not compile.
//
// Bindings (group 0):
//   0 parameter slots, four floats each; a program's slots start at the parameter base
//   1 prepared lookup values, 4096 per lookup
//   2 auxiliary slots, four words each (read as floats or as u32)
//   3 the pass input image, then the effect's original image (width x height each)
//   4 the colour lookup cube (size^3 samples, red fastest)
//   5 per invocation: the input pixel, then its position
//   6 results, one vec4 per invocation (or per prepared value)
//   7 the frame uniforms below

struct HostFrame {
  sizes: vec4<u32>,    // image width, image height, invocation count, parameter base
  frame: vec4<f32>,    // composition origin (x, y), composition extent (w, h)
  bounds: vec4<f32>,   // valid sampling rectangle: min (x, y), max (x, y)
  scalars: vec4<f32>,  // texel size, time, texture period, output range
  cube: vec4<f32>,     // cube size, largest cube component, 0, 0
  dependency_slots: array<vec4<u32>, 16>,
}

@group(0) @binding(0) var<storage, read> host_params: array<vec4<f32>>;
@group(0) @binding(1) var<storage, read> host_lookups: array<vec4<f32>>;
@group(0) @binding(2) var<storage, read> host_aux: array<vec4<u32>>;
@group(0) @binding(3) var<storage, read> host_images: array<vec4<f32>>;
@group(0) @binding(4) var<storage, read> host_cube: array<vec4<f32>>;
@group(0) @binding(5) var<storage, read> host_invocations: array<vec4<f32>>;
@group(0) @binding(6) var<storage, read_write> host_outputs: array<vec4<f32>>;
@group(0) @binding(7) var<uniform> host: HostFrame;

// -- parameters --------------------------------------------------------------------------

fn fx_parameter(base: u32, slot: u32) -> vec4<f32> {
  return host_params[base + slot];
}
