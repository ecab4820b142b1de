// Runs one job from the test server on the page's WebGPU device and posts the results back:
// compiles each unit, builds a compute pipeline for each of its entry points, then runs
// the requested dispatches and returns their output buffers.

const BINDINGS = ["read-only-storage", "read-only-storage", "read-only-storage", "read-only-storage",
                  "read-only-storage", "read-only-storage", "storage", "uniform"];

function decode(text) {
  const bytes = Uint8Array.from(atob(text || ""), (c) => c.charCodeAt(0));
  return bytes;
}

function encode(buffer) {
  const bytes = new Uint8Array(buffer);
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// The page answers once: with its results, or with the first failure.
let answered = false;

async function answer(value) {
  if (answered) {
    return;
  }
  answered = true;
  await fetch("/result", {method: "POST", body: JSON.stringify(value)});
}

async function buildPipeline(device, layout, unitName, module, entry, pipelines) {
  const started = performance.now();
  device.pushErrorScope("validation");
  let error = null;
  try {
    const pipeline = await device.createComputePipelineAsync({
      layout, compute: {module, entryPoint: entry.wrapper, constants: entry.constants || {}}});
    pipelines.set(`${unitName}/${entry.wrapper}/${JSON.stringify(entry.constants || {})}`, pipeline);
  } catch (e) {
    error = String(e.message || e);
  }
  const scoped = await device.popErrorScope();
  if (scoped && !error) {
    error = scoped.message;
  }
  return {wrapper: entry.wrapper, error, milliseconds: performance.now() - started};
}

// Pipelines are requested all at once so that the implementation may build them in
// parallel.
async function compileUnits(device, layout, units) {
  const pipelines = new Map();
  const pending = [];
  const report = [];
  for (const unit of units) {
    const started = performance.now();
    const module = device.createShaderModule({code: unit.code});
    const info = await module.getCompilationInfo();
    const errors = info.messages.filter((m) => m.type === "error")
      .map((m) => `line ${m.lineNum}: ${m.message}`);
    const entry = {name: unit.name, errors, entries: [], milliseconds: performance.now() - started};
    report.push(entry);
    if (errors.length === 0) {
      for (const e of unit.entries) {
        pending.push(buildPipeline(device, layout, unit.name, module, e, pipelines)
          .then((built) => entry.entries.push(built)));
      }
    }
  }
  await Promise.all(pending);
  return {pipelines, report};
}

function storageBuffer(device, bytes, usage) {
  const size = Math.max(16, Math.ceil(bytes.length / 16) * 16);
  const buffer = device.createBuffer({size, usage, mappedAtCreation: true});
  new Uint8Array(buffer.getMappedRange()).set(bytes);
  buffer.unmap();
  return buffer;
}

async function execute(device, layout, pipelines, run) {
  const key = `${run.unit}/${run.wrapper}/${JSON.stringify(run.constants || {})}`;
  const pipeline = pipelines.get(key);
  if (!pipeline) {
    return {error: `no pipeline ${key}`};
  }
  const read = GPUBufferUsage.STORAGE;
  const inputs = ["params", "lookups", "aux", "images", "cube", "invocations"]
    .map((name) => storageBuffer(device, decode(run[name]), read));
  const outputBytes = Math.max(16, run.outputs * 16);
  const output = device.createBuffer({size: outputBytes, usage: GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_SRC});
  const frame = storageBuffer(device, decode(run.frame), GPUBufferUsage.UNIFORM);
  const readback = device.createBuffer({size: outputBytes, usage: GPUBufferUsage.MAP_READ | GPUBufferUsage.COPY_DST});
  const buffers = [...inputs, output, frame];
  const group = device.createBindGroup({
    layout: layout.bindGroupLayouts[0],
    entries: buffers.map((buffer, binding) => ({binding, resource: {buffer}}))});
  const encoder = device.createCommandEncoder();
  const pass = encoder.beginComputePass();
  pass.setPipeline(pipeline);
  pass.setBindGroup(0, group);
  pass.dispatchWorkgroups(...run.workgroups);
  pass.end();
  encoder.copyBufferToBuffer(output, 0, readback, 0, outputBytes);
  device.queue.submit([encoder.finish()]);
  await readback.mapAsync(GPUMapMode.READ);
  const result = encode(readback.getMappedRange().slice(0));
  readback.unmap();
  for (const buffer of [...buffers, readback]) {
    buffer.destroy();
  }
  return {output: result};
}

async function main() {
  const job = await (await fetch("/job")).json();
  if (!navigator.gpu) {
    await answer({adapter: null, reason: "the page has no navigator.gpu: WebGPU is not enabled in this browser"});
    return;
  }
  const adapter = await navigator.gpu.requestAdapter();
  if (!adapter) {
    await answer({adapter: null, reason: "navigator.gpu.requestAdapter() found no adapter"});
    return;
  }
  const device = await adapter.requestDevice();
  device.lost.then((lost) => answer({failure: `the WebGPU device was lost (${lost.reason}): ${lost.message}`}));
  const groupLayout = device.createBindGroupLayout({
    entries: BINDINGS.map((type, binding) => ({binding, visibility: GPUShaderStage.COMPUTE, buffer: {type}}))});
  const layout = device.createPipelineLayout({bindGroupLayouts: [groupLayout]});
  layout.bindGroupLayouts = [groupLayout];
  const started = performance.now();
  const {pipelines, report} = await compileUnits(device, layout, job.units);
  const compiled = performance.now();
  const runs = [];
  for (const run of job.runs) {
    try {
      runs.push(await execute(device, layout, pipelines, run));
    } catch (e) {
      runs.push({error: String(e.message || e)});
    }
  }
  const info = adapter.info || {};
  await answer({
    adapter: {vendor: info.vendor || "", architecture: info.architecture || ""},
    units: report, runs,
    milliseconds: {compile: compiled - started, run: performance.now() - compiled}});
}

main().catch((e) => answer({failure: String(e.stack || e)}));
