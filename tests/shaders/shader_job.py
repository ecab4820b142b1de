"""Builds the job the runner page executes: one compilation unit per distinct module list
(the test host joined with the modules and a compute wrapper per entry point), and the
dispatches whose outputs the tests compare.
"""

import base64
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILTIN = os.path.join(ROOT, "layer-core", "effect_catalogs", "builtin")

PIXEL_WRAPPER = """
@compute @workgroup_size(64)
fn host_run_{entry}(@builtin(global_invocation_id) id: vec3<u32>) {{
  if (id.x >= host.sizes.z) {{
    return;
  }}
  host_outputs[id.x] = {entry}(host_invocations[2u * id.x], host_invocations[2u * id.x + 1u].xy, host.sizes.w);
}}
"""

TEXTURE_WRAPPER = """
@compute @workgroup_size(64)
fn host_run_{entry}(@builtin(global_invocation_id) id: vec3<u32>) {{
  if (id.x >= host.sizes.z) {{
    return;
  }}
  host_outputs[id.x] = vec4<f32>({entry}(host_invocations[2u * id.x + 1u].xy, host.sizes.w), 0.0, 0.0, 0.0);
}}
"""

LOOKUP_WRAPPER = """
@compute @workgroup_size({size})
fn host_run_{entry}(@builtin(local_invocation_id) local: vec3<u32>,
                    @builtin(global_invocation_id) global: vec3<u32>) {{
  {entry}(local, global);
}}
"""


def read_package(name):
    with open(os.path.join(BUILTIN, name), encoding="utf-8") as f:
        return json.load(f)


def read_module(name):
    with open(os.path.join(BUILTIN, name), encoding="ascii", newline="") as f:
        return f.read()


def programs():
    """Every built-in program, filters first, keyed by id."""
    found = {}
    for package in ("manifest.json", "textures.json"):
        for definition in read_package(package)["filters"]:
            found[definition["program"]["id"]] = definition
    return found


def unit_name(modules):
    return "+".join(modules)


def read_host(role):
    with open(os.path.join(HERE, "host.wgsl"), encoding="ascii") as common:
        with open(os.path.join(HERE, f"host_{role}.wgsl"), encoding="ascii") as own:
            return common.read() + "\n" + own.read()


class Units:
    """The compilation units of the job, one per module list, each with the host of its
    role (filters, textures or lookups) and a compute wrapper per entry point."""

    def __init__(self):
        self.hosts = {role: read_host(role) for role in ("filters", "textures", "lookups")}
        self.units = {}

    def add(self, modules, role, entry, wrapper):
        unit = self.units.setdefault(unit_name(modules), {"modules": list(modules), "role": role, "entries": {},
                                                          "variants": []})
        assert unit["role"] == role, f"{unit_name(modules)} serves two roles"
        unit["entries"][entry] = wrapper

    def add_program(self, program):
        texture = program["kind"] == "texture"
        role, wrapper = ("textures", TEXTURE_WRAPPER) if texture else ("filters", PIXEL_WRAPPER)
        entries = [program["entry"]] + [p["entry"] for p in program.get("passes", [])]
        for entry in entries:
            self.add(program["wgsl"], role, entry, wrapper.format(entry=entry))
        for lookup in program.get("lookups", []):
            size = ", ".join(str(n) for n in lookup["workgroup_size"])
            wrapper = LOOKUP_WRAPPER.format(entry=lookup["entry"], size=size)
            self.add(lookup["wgsl"], "lookups", lookup["entry"], wrapper)

    def add_variant(self, modules, entry, constants):
        """One more pipeline of an entry point, with pipeline-overridable constants set."""
        self.units[unit_name(modules)]["variants"].append({"wrapper": "host_run_" + entry, "constants": constants})

    def job_units(self):
        out = []
        for name, unit in self.units.items():
            parts = [self.hosts[unit["role"]]] + [read_module(m) for m in unit["modules"]]
            code = "\n".join(parts + list(unit["entries"].values()))
            entries = [{"wrapper": "host_run_" + e} for e in unit["entries"]] + unit["variants"]
            out.append({"name": name, "code": code, "entries": entries})
        return out


# ---------------------------------------------------------------------------------------
# Parameter slots


def srgb_decode(x):
    a = abs(x)
    d = a / 12.92 if a <= 0.04045 else ((a + 0.055) / 1.055) ** 2.4
    return d if x >= 0 else -d


def curve_table(points):
    """257 samples of the piecewise-linear curve through the points, at x = k / 256."""
    samples = []
    for k in range(257):
        x = k / 256
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            if x <= x1:
                samples.append(y0 + (y1 - y0) * (x - x0) / (x1 - x0))
                break
    samples += [0.0] * (260 - len(samples))
    return [samples[i:i + 4] for i in range(0, 260, 4)]


def gradient_slots(gradient):
    interpolation = ["LinearRgb", "Oklab", "Classic"].index(gradient["interpolation"])
    slots = [[len(gradient["stops"]), interpolation, 0, 0]]
    for stop in gradient["stops"]:
        r, g, b, a = stop["color"]["rgba"]
        slots.append([stop["position"], 0, 0, 0])
        slots.append([srgb_decode(r), srgb_decode(g), srgb_decode(b), a])
    return slots + [[0, 0, 0, 0]] * (65 - len(slots))


def value_slots(value):
    kind, v = value["kind"], value.get("value")
    if kind in ("number", "choice"):
        return [[float(v), 0, 0, 0]]
    if kind == "toggle":
        return [[1.0 if v else 0.0, 0, 0, 0]]
    if kind == "color":
        return [list(v["rgba"])]
    if kind == "curve":
        return curve_table(v)
    if kind == "gradient":
        return gradient_slots(v)
    return [[0.0 if v is None else 1.0, 0, 0, 0]]


def parameter_values(program, overrides=None):
    values = {p["key"]: p["default"] for p in program["parameters"]}
    values.update(overrides or {})
    return values


def parameter_slots(program, overrides=None):
    """The slots of the program's parameters in order, and the first slot of each key."""
    values = parameter_values(program, overrides)
    slots, first = [], {}
    for p in program["parameters"]:
        first[p["key"]] = len(slots)
        slots += value_slots(values[p["key"]])
    return slots, first


# ---------------------------------------------------------------------------------------
# Runs


def floats(rows):
    flat = [x for row in rows for x in row]
    return base64.b64encode(struct.pack(f"<{len(flat)}f", *flat)).decode()


def words(rows):
    flat = [x for row in rows for x in row]
    return base64.b64encode(struct.pack(f"<{len(flat)}I", *flat)).decode()


def frame_bytes(image_size=(1, 1), count=0, base=0, origin=(0, 0), extent=(64, 64), bounds=None,
                texel=1.0, time=0.0, period=64.0, output_range=1.0, cube=(2, 1.0), dependency_slots=()):
    w, h = image_size
    bounds = bounds or (0.0, 0.0, w * texel, h * texel)
    slots = list(dependency_slots) + [0] * (64 - len(dependency_slots))
    data = struct.pack("<4I", w, h, count, base)
    data += struct.pack("<16f", *origin, *extent, *bounds, texel, time, period, output_range, cube[0], cube[1], 0, 0)
    data += struct.pack("<64I", *slots)
    return base64.b64encode(data).decode()


def pixel_run(unit, entry, pixels, positions, params, image=None, image_size=(1, 1), lookups=(), aux=(),
              cube=(), constants=None, **frame):
    """Runs a pixel entry once per (pixel, position) pair."""
    count = len(pixels)
    invocations = []
    for pixel, position in zip(pixels, positions):
        invocations += [list(pixel), [position[0], position[1], 0, 0]]
    image = image or [[0, 0, 0, 0]] * (image_size[0] * image_size[1])
    return {"unit": unit, "wrapper": "host_run_" + entry, "constants": constants or {},
            "params": floats(params), "lookups": floats(lookups or [[0, 0, 0, 0]]),
            "aux": words(aux or [[0, 0, 0, 0]]), "images": floats(image + image),
            "cube": floats(cube or [[0, 0, 0, 0]] * 8), "invocations": floats(invocations),
            "frame": frame_bytes(image_size=image_size, count=count, **frame),
            "outputs": count, "workgroups": [(count + 63) // 64, 1, 1]}


def texture_run(unit, entry, positions, params, **frame):
    return pixel_run(unit, entry, [[0, 0, 0, 0]] * len(positions), positions, params, **frame)


def lookup_run(unit, entry, params, dependency_slots, values, workgroups, **frame):
    return {"unit": unit, "wrapper": "host_run_" + entry, "constants": {},
            "params": floats(params), "lookups": floats([[0, 0, 0, 0]]), "aux": words([[0, 0, 0, 0]]),
            "images": floats([[0, 0, 0, 0]] * 2), "cube": floats([[0, 0, 0, 0]] * 8),
            "invocations": floats([[0, 0, 0, 0]]),
            "frame": frame_bytes(dependency_slots=dependency_slots, **frame),
            "outputs": values, "workgroups": list(workgroups)}


class RunFailed(Exception):
    pass


def outputs(result):
    if "output" not in result:
        raise RunFailed(result.get("error", "no output"))
    data = base64.b64decode(result["output"])
    flat = struct.unpack(f"<{len(data) // 4}f", data)
    return [flat[i:i + 4] for i in range(0, len(flat), 4)]
