// Gaussian kernel of the blur filters, prepared by one workgroup of 256 invocations.
//
// Value 0 is (1 / sum, number of tap pairs, 0, 0) and values 1 to 128 are the tap pairs
// (offset, weight, 0, 0): the taps j and j + 1 (j odd) of one side merged into a single
// filtered read at their weighted mean offset. Kernels wider than sigma 85 texels are
// left to the blur's direct path: value 0 is then (0, ceil(3 sigma), sigma, texel size)
// and nothing else is written.

var<workgroup> fx_gauss_sums: array<f32, 256>;
var<workgroup> fx_gauss_pairs: atomic<u32>;

fn fx_gauss_weight(i: u32, sigma: f32, radius: u32) -> f32 {
  if (i == 0u) {
    return 1.0;
  }
  if (i > radius) {
    return 0.0;
  }
  let x = f32(i) / sigma;
  return exp(-0.5 * x * x);
}

fn quib_prepare_gaussian(local: vec3<u32>, global: vec3<u32>) {
  let texel = prep_texel_size();
  let sigma = prep_parameter(0u, 0u).x / texel;
  let reach = ceil(3.0 * sigma);
  let wide = sigma > 85.0;
  let radius = u32(min(reach, 255.0));
  let i = local.x;
  fx_gauss_sums[i] = select(2.0, 1.0, i == 0u) * fx_gauss_weight(i, sigma, radius);
  workgroupBarrier();
  for (var stride = 128u; stride > 0u; stride = stride / 2u) {
    if (i < stride) {
      fx_gauss_sums[i] = fx_gauss_sums[i] + fx_gauss_sums[i + stride];
    }
    workgroupBarrier();
  }
  let sum = fx_gauss_sums[0];
  if (i < 128u) {
    let j = 2u * i + 1u;
    let a = fx_gauss_weight(j, sigma, radius);
    let b = fx_gauss_weight(j + 1u, sigma, radius);
    let combined = a + b;
    let weight = combined / sum;
    let offset = select(f32(j), f32(j) + b / combined, combined > 0.0) * texel;
    if (weight > 1e-20) {
      atomicAdd(&fx_gauss_pairs, 1u);
    }
    if (!wide) {
      prep_store(i + 1u, vec4<f32>(offset, weight, 0.0, 0.0));
    }
  }
  workgroupBarrier();
  if (i == 0u) {
    if (wide) {
      prep_store(0u, vec4<f32>(0.0, reach, sigma, texel));
    } else {
      prep_store(0u, vec4<f32>(1.0 / sum, f32(atomicLoad(&fx_gauss_pairs)), 0.0, 0.0));
    }
  }
}
