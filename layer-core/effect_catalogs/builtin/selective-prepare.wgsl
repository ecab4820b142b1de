// Selective colour table: for each of the nine ranges its cyan, magenta, yellow and black
// corrections as fractions, then whether any colour range (the first six) and any tonal
// range (the last three) changes anything.

fn quib_prepare_selective(local: vec3<u32>, global: vec3<u32>) {
  var colors = 0.0;
  var tones = 0.0;
  for (var range = 0u; range < 9u; range = range + 1u) {
    let c = vec4<f32>(prep_parameter(4u * range, 0u).x, prep_parameter(4u * range + 1u, 0u).x,
                      prep_parameter(4u * range + 2u, 0u).x, prep_parameter(4u * range + 3u, 0u).x) / 100.0;
    prep_store(range, c);
    let used = select(0.0, 1.0, any(c != vec4<f32>(0.0)));
    if (range < 6u) {
      colors = max(colors, used);
    } else {
      tones = max(tones, used);
    }
  }
  prep_store(9u, vec4<f32>(colors, tones, 0.0, 0.0));
}
