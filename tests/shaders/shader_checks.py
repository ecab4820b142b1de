"""The device checks: each adds its runs to the job and later compares their outputs with
values computed here, independently of the modules (reference.py), or with properties
every output must have.
"""

import json
import math
import random
import struct

import reference as ref
import shader_job as sj

# A grid of premultiplied linear pixels: encoded channel levels in every combination,
# opaque and half transparent.
LEVELS = [0.0, 0.04, 0.2, 0.5, 0.8, 1.0]
GRID = [[ref.srgb_decode(r) * a, ref.srgb_decode(g) * a, ref.srgb_decode(b) * a, a]
        for a in (1.0, 0.5) for r in LEVELS for g in LEVELS for b in LEVELS]

# An 8 x 8 image of varied colours and alphas for the filters that read neighbours.
IMAGE_SIZE = (8, 8)
IMAGE = [[ref.srgb_decode((x + 0.5) / 8) * (0.5 + y / 14), ref.srgb_decode(((x * 3 + y) % 8) / 7) * (0.5 + y / 14),
          ref.srgb_decode((7 - y) / 7) * (0.5 + y / 14), 0.5 + y / 14] for y in range(8) for x in range(8)]
IMAGE_POSITIONS = [(x + 0.5, y + 0.5) for y in range(8) for x in range(8)]

# Analysis guide of the local adjustments: a 2 x 2 grid after the atmosphere colour.
GUIDE = [[2, 2, 2, 0], [0.9, 0.92, 0.95, 0]] + [[math.log2(y), d, 0, 0] for y, d in
                                               [(0.05, 0.1), (0.3, 0.4), (0.6, 0.7), (0.9, 0.2)]]

# The texel of the paper textures in millimetres: a paper rendered at 300 pixels per inch.
PAPER_TEXEL = 25.4 / 300

# Entry points whose defaults change nothing.
NEUTRAL_AT_DEFAULTS = ["curves", "levels", "brightness_contrast", "hue_saturation", "channel_mixer",
                       "color_balance", "exposure", "vibrance", "white_balance", "color_lookup", "dehaze", "clarity",
                       "shadows_highlights", "selective_color"]


def close(got, expected, tolerance, relative=0.0):
    return all(abs(g - e) <= tolerance + relative * abs(e) for g, e in zip(got, expected))


def number(x):
    return {"kind": "number", "value": x}


def toggle(on):
    return {"kind": "toggle", "value": on}


def choice(i):
    return {"kind": "choice", "value": i}


def curve(points):
    return {"kind": "curve", "value": [list(p) for p in points]}


def plain_values(program, overrides):
    """Parameter values as plain numbers, booleans and point lists for the references."""
    values = sj.parameter_values(program, overrides)
    return {k: v.get("value") for k, v in values.items()}


def words_of(rows):
    """Rows of four floats as the u32 words of the auxiliary slots."""
    return [list(struct.unpack("<4I", struct.pack("<4f", *row))) for row in rows]


# Parameter kinds whose values the parameter check moves.
MOVABLE = ("number", "toggle", "choice", "color")

# Parameters that the modules do not read: the host animates by the time it passes and
# lights the paper's texture by its relief, light and through-paint.
NOT_READ = {program_id: ("animate", "time") for program_id in
            ("film_grain", "ripple", "rainy_glass", "vhs", "crt", "heat_haze", "iridescence", "domain_warp")}
NOT_READ["paper"] = ("relief", "light", "through_paint")

# Values that let a parameter act on the test image, by filter and parameter: the other
# parameters to set first.
S_CURVE = curve([(0, 0), (0.25, 0.15), (0.75, 0.85), (1, 1)])
ACTING_CONTEXT = {
    "curves": {"domain": {"rgb": S_CURVE}, "hdr_stops": {"rgb": S_CURVE}},
    "levels": {"clamp_input": {"white": number(0.6)}, "clamp_output": {"white": number(0.6)}},
    "hue_saturation": {f"{r}_{k}": {f"{r}_hue": number(90)} for r in ("reds", "yellows", "greens", "cyans",
                                                                    "blues", "magentas")
                       for k in ("center", "width", "feather")},
    "selective_color": {"mode": {"reds_cyan": number(-30)}},
    "channel_mixer": {f"gray_{k}": {"monochrome": toggle(True)} for k in ("red", "green", "blue", "constant")},
    "color_balance": {"preserve_luminance": {"highlights_red": number(20)}},
    "vibrance": {"protect_skin": {"vibrance": number(45)}},
    "white_balance": {"preserve_luminance": {"temperature": number(35)}},
    "rainy_glass": {k: {"scale": number(4)} for k in ("distance", "amount", "speed")},
    "gradient_fill": {"center_x": {"angle": number(0)}},
}

# Moved values where the far end of the range acts as the default does on the 8 x 8 test
# image: a bloom threshold above every test pixel, mosaic cells and rain drops larger
# than the image.
MOVED_VALUE = {("bloom", "threshold"): 0, ("pixel_mosaic", "size"): 2, ("rainy_glass", "scale"): 4}


def moved_value(program_id, parameter):
    """A value of the parameter away from its default: a number at the far end of its usual
    range, an angle a quarter turn on, the other toggle state, the next choice, another
    colour."""
    kind = parameter["kind"]
    default = parameter["default"]["value"]
    if (program_id, parameter["key"]) in MOVED_VALUE:
        return number(MOVED_VALUE[program_id, parameter["key"]])
    if kind["kind"] == "number" and parameter.get("dimension") == "angle":
        return number(default + 90 if default + 90 <= kind["max"] else default - 90)
    if kind["kind"] == "number":
        return number(far_end(parameter))
    if kind["kind"] == "toggle":
        return toggle(not default)
    if kind["kind"] == "choice":
        return choice((default + 1) % len(kind["options"]))
    return {"kind": "color", "value": {"space": "Srgb", "rgba": [0.9, 0.3, 0.1, 1.0]}}


def differs(before, after):
    return any(abs(a - b) > 1e-4 for p, q in zip(before, after) for a, b in zip(p, q))


class Checks:
    def __init__(self, units, programs):
        self.units = units
        self.programs = programs
        self.runs = []
        self.checks = []
        self.results = {}
        self.add_gaussian()
        self.add_selective()
        self.add_generators()
        self.add_adjustments()
        self.add_blur()
        self.add_color_lookup()
        self.add_every_entry()
        self.add_parameter_effects()
        self.add_textures()

    def add_run(self, run):
        self.runs.append(run)
        return len(self.runs) - 1

    def check(self, name, verify):
        self.checks.append((name, verify))

    def verify(self, results):
        failures = []
        for name, verify in self.checks:
            try:
                problems = verify(results)
            except sj.RunFailed as error:
                problems = [f"a run failed: {error}"]
            self.results[name] = not problems
            failures += [f"{name}: {p}" for p in problems[:6]]
        return failures

    def summary(self):
        return list(self.results.items())

    def has(self, *ids):
        return all(i in self.programs for i in ids)

    def program(self, program_id):
        return self.programs[program_id]["program"]

    def pixel_run(self, program_id, entry, pixels, positions, overrides=None, **extra):
        program = self.program(program_id)
        slots, _ = sj.parameter_slots(program, overrides)
        return self.add_run(sj.pixel_run(sj.unit_name(program["wgsl"]), entry, pixels, positions, slots, **extra))

    # -- lookups -------------------------------------------------------------------------------

    def add_gaussian(self):
        if not self.has("gaussian_blur"):
            return
        lookup = self.program("gaussian_blur")["lookups"][0]
        unit = sj.unit_name(lookup["wgsl"])
        cases = [(0.5, 1.0), (3.0, 1.0), (40.0, 1.0), (90.0, 1.0), (6.0, 2.0)]
        runs = [(sigma, texel, self.add_run(sj.lookup_run(unit, lookup["entry"], [[sigma, 0, 0, 0]], [0], 129,
                                                           lookup["workgroups"], texel=texel)))
                for sigma, texel in cases]

        def verify(results):
            problems = []
            for sigma, texel, index in runs:
                got = sj.outputs(results[index])
                expected = ref.gaussian_values(sigma, texel)
                for i, (g, e) in enumerate(zip(got, expected)):
                    if not close(g, e, 1e-9, 2e-5):
                        problems.append(f"sigma {sigma} texel {texel} value {i}: {g} instead of {e}")
            return problems

        self.check("quib_prepare_gaussian for sigma 0.5, 3, 40, 90 and a texel of 2", verify)

    def add_selective(self):
        if not self.has("selective_color"):
            return
        program = self.program("selective_color")
        lookup = program["lookups"][0]
        preview = self.programs["selective_color"]["preview"]
        slots, first = sj.parameter_slots(program, preview)
        index = self.add_run(sj.lookup_run(sj.unit_name(lookup["wgsl"]), lookup["entry"], slots,
                                           [first[k] for k in lookup["dependencies"]], 10, lookup["workgroups"]))

        def verify(results):
            got = sj.outputs(results[index])
            values = plain_values(program, preview)
            expected = [[values[k] / 100 for k in lookup["dependencies"][4 * r:4 * r + 4]] for r in range(9)]
            expected.append([1.0, 0.0, 0.0, 0.0])
            return [f"value {i}: {g} instead of {e}" for i, (g, e) in enumerate(zip(got, expected))
                    if not close(g, e, 1e-7)]

        self.check("quib_prepare_selective of the preview", verify)

    # -- generators ------------------------------------------------------------------------

    def add_generators(self):
        if not self.has("paper", "solid_color"):
            return
        pixels = [GRID[7], GRID[-1], [0, 0, 0, 0]]
        positions = [(0.5, 0.5), (100.0, 7.0), (-3.0, 2.0)]
        cases = []
        for program_id, rgba in [("paper", (1, 1, 1, 1)), ("paper", (0.2, 0.5, 0.8, 0.3)),
                                 ("solid_color", (0.16, 0.33, 0.58, 1)), ("solid_color", (0.9, 0.1, 0.4, 0.25))]:
            overrides = {"color": {"kind": "color", "value": {"space": "Srgb", "rgba": list(rgba)}}}
            expected = ref.solid((*rgba[:3], 1.0 if program_id == "paper" else rgba[3]))
            cases.append((program_id, rgba, expected,
                          self.pixel_run(program_id, "quib_" + program_id, pixels, positions, overrides)))

        def verify(results):
            problems = []
            for program_id, rgba, expected, index in cases:
                for got in sj.outputs(results[index]):
                    if not close(got, expected, 2e-6, 2e-6):
                        problems.append(f"{program_id} {rgba}: {got} instead of {expected}")
            return problems

        self.check("paper (opaque colour) and solid_color (colour with its alpha)", verify)

    # -- adjustments on the pixel grid ---------------------------------------------------------

    def add_adjustments(self):
        red_curve = curve([(0, 0.1), (0.5, 0.7), (1, 0.9)])
        preview_curve = self.programs.get("curves", {}).get("preview", {}).get("rgb")
        table = [
            ("invert", ref.invert, {}, 2e-5),
            ("exposure", ref.exposure, {"exposure": number(0.5), "offset": number(0.01), "gamma": number(1.25)}, 2e-5),
            ("levels", ref.levels, {"black": number(0.1), "white": number(0.9)}, 3e-5),
            ("levels", ref.levels, {"black": number(0.05), "white": number(0.85), "gamma": number(1.4),
                                    "output_black": number(0.1), "output_white": number(0.95),
                                    "red_gamma": number(0.8), "blue_output_white": number(0.9),
                                    "green_black": number(0.2), "clamp_input": toggle(True)}, 3e-5),
            ("levels", ref.levels, {"white": number(0.6), "output_white": number(0.8), "clamp_output": toggle(True)},
             3e-5),
            ("curves", ref.curves, {"rgb": preview_curve, "red": red_curve}, 1e-4),
            ("curves", ref.curves, {"rgb": preview_curve, "blue": red_curve, "domain": choice(1),
                                    "hdr_stops": number(4)}, 1e-4),
            ("hue_saturation", ref.hue_saturation, {"hue": number(35), "saturation": number(18)}, 3e-4),
            ("hue_saturation", ref.hue_saturation, {"reds_hue": number(20), "greens_saturation": number(-50),
                                                    "blues_lightness": number(30), "magentas_width": number(60),
                                                    "magentas_feather": number(10), "lightness": number(-10),
                                                    "magentas_saturation": number(40)}, 3e-4),
            ("hue_saturation", ref.hue_saturation, {"colorize": toggle(True), "colorize_hue": number(200),
                                                    "colorize_saturation": number(60), "lightness": number(-20)},
             3e-4),
        ]
        cases = []
        positions = [(i % 8 + 0.5, i // 8 + 0.5) for i in range(len(GRID))]
        for program_id, formula, overrides, tolerance in table:
            if not self.has(program_id):
                continue
            index = self.pixel_run(program_id, "quib_" + program_id, GRID, positions, overrides)
            values = plain_values(self.program(program_id), overrides)
            cases.append((program_id, overrides, [formula(p, values) for p in GRID], tolerance, index))
        encoded = []
        encoded_grid = [[ref.srgb_encode(c / p[3]) * p[3] for c in p[:3]] + [p[3]] for p in GRID]
        for program_id, overrides, formula in [
                ("invert", {}, lambda c: [1 - x for x in c]),
                ("exposure", {"exposure": number(1)}, lambda c: [ref.srgb_encode(2 * ref.srgb_decode(x)) for x in c])]:
            if self.has(program_id):
                program = self.program(program_id)
                self.units.add_variant(program["wgsl"], program["entry"], {"FX_ENCODED": True})
                index = self.pixel_run(program_id, program["entry"], encoded_grid, positions, overrides,
                                       constants={"FX_ENCODED": True})
                expected = [[x * p[3] for x in formula([c / p[3] for c in p[:3]])] + [p[3]] for p in encoded_grid]
                encoded.append((program_id, expected, index))
        whole_stops = []
        for stops in (1, -2, 3):
            if self.has("exposure"):
                whole_stops.append((stops, self.pixel_run("exposure", "quib_exposure", GRID, positions,
                                                          {"exposure": number(stops)})))

        def verify(results):
            problems = []
            for program_id, overrides, expected, tolerance, index in cases:
                for pixel, got, want in zip(GRID, sj.outputs(results[index]), expected):
                    if not close(got, want, tolerance, tolerance):
                        problems.append(f"{program_id} {sorted(overrides)} of {pixel}: {got} instead of {want}")
            for program_id, expected, index in encoded:
                for pixel, got, want in zip(encoded_grid, sj.outputs(results[index]), expected):
                    if not close(got, want, 3e-5, 3e-5):
                        problems.append(f"{program_id} on encoded pixels, {pixel}: {got} instead of {want}")
            for stops, index in whole_stops:
                for pixel, got in zip(GRID, sj.outputs(results[index])):
                    want = [ref.f32(c * 2.0 ** stops) for c in pixel[:3]] + [ref.f32(pixel[3])]
                    if list(got) != want:
                        problems.append(f"exposure {stops} stops of {pixel}: {got} instead of exactly {want}")
            return problems

        self.check("invert, exposure, levels, curves and hue_saturation on a pixel grid, linear and encoded", verify)

    # -- blur and colour lookup ----------------------------------------------------------------

    def add_blur(self):
        if not self.has("gaussian_blur"):
            return
        width = 96
        row = [[0.5 + 0.5 * math.sin(x * 0.7) * (x % 5) / 4, (x % 7) / 6, 1.0 if x > 48 else 0.0, 0.5 + (x % 3) / 4]
               for x in range(width)]
        positions = [(x + 0.5, 0.5) for x in range(width)]
        cases = []
        for sigma in (3.0, 90.0):
            lookups = [list(v) for v in ref.gaussian_values(sigma, 1.0)]
            index = self.pixel_run("gaussian_blur", "quib_blur_h", row, positions, {"sigma": number(sigma)},
                                   image=row, image_size=(width, 1), lookups=lookups)
            expected = list(zip(*[ref.blurred_row([p[c] for p in row], sigma) for c in range(4)]))
            cases.append((sigma, expected, index))

        def verify(results):
            problems = []
            for sigma, expected, index in cases:
                for x, (got, want) in enumerate(zip(sj.outputs(results[index]), expected)):
                    if not close(got, want, 2e-5):
                        problems.append(f"sigma {sigma} at {x}: {got} instead of {want}")
            return problems

        self.check("quib_blur_h against a direct Gaussian convolution, prepared taps and the wide path", verify)

    def add_color_lookup(self):
        if not self.has("color_lookup"):
            return
        # A two-sample cube that swaps red and blue, over the domain 0 to 1, results bounded
        # to 0 to 0.9, at half intensity.
        cube = [[(k >> 2) & 1, (k >> 1) & 1, k & 1, 0] for k in range(8)]
        aux = words_of([[0, 0, 0, 0], [0, 0, 0, 0], [0.9, 0.9, 0.9, 0], [1, 1, 1, 0]])
        table = {"kind": "lut3d", "value": None}
        program = self.program("color_lookup")
        slots, first = sj.parameter_slots(program, {"resource": table, "intensity": number(50)})
        slots[first["resource"]] = [1.0, 0, 0, 0]
        pixels = GRID + [[2.0, 0.5, 0.1, 1.0]]
        positions = [(0.5, 0.5)] * len(pixels)
        index = self.add_run(sj.pixel_run(sj.unit_name(program["wgsl"]), program["entry"], pixels, positions, slots,
                                          aux=aux, cube=cube))

        def expected(pixel):
            r, g, b, a = pixel
            c = [x / a for x in (r, g, b)]
            encoded = [ref.srgb_encode(x) for x in c]
            if any(abs(x) > 1 for x in encoded):
                return pixel
            looked = [min(max(x, 0.0), 0.9) for x in (encoded[2], encoded[1], encoded[0])]
            return [(x + ref.srgb_decode(y)) / 2 * a for x, y in zip(c, looked)] + [a]

        def verify(results):
            return [f"{pixel}: {got} instead of {expected(pixel)}"
                    for pixel, got in zip(pixels, sj.outputs(results[index]))
                    if not close(got, expected(pixel), 5e-5, 5e-5)]

        self.check("quib_color_lookup through a cube that swaps red and blue, bounded, at half intensity", verify)

    # -- every entry point -------------------------------------------------------------------------

    def runs_for(self, program_id, overrides):
        """Runs of every entry point of a filter on the test image, with what it needs."""
        program = self.program(program_id)
        extra = {"image": IMAGE, "image_size": IMAGE_SIZE, "extent": (8.0, 8.0)}
        if program.get("lookups"):
            lookup = program["lookups"][0]
            if lookup["entry"] == "quib_prepare_gaussian":
                sigma = sj.parameter_values(program, overrides)["sigma"]["value"]
                extra["lookups"] = [list(v) for v in ref.gaussian_values(sigma, 1.0)]
            else:
                values = plain_values(program, overrides)
                rows = [[values[k] / 100 for k in lookup["dependencies"][4 * r:4 * r + 4]] for r in range(9)]
                extra["lookups"] = rows + [[float(any(any(r) for r in rows[:6])), float(any(any(r) for r in rows[6:])),
                                            0, 0]]
        if program.get("auxiliary"):
            extra["aux"] = words_of(GUIDE)
            extra["aux"][0] = [2, 2, 2, 0]
        if program.get("time"):
            extra["time"] = 1.25
        entries = [program["entry"]] + [p["entry"] for p in program.get("passes", [])]
        return [(entry, self.pixel_run(program_id, entry, IMAGE, IMAGE_POSITIONS, overrides, **extra))
                for entry in dict.fromkeys(entries)]

    def add_every_entry(self):
        filters = [k for k, d in self.programs.items() if d["program"]["kind"] != "texture"]
        cases = []
        for program_id in filters:
            settings = [("defaults", {})]
            if self.programs[program_id].get("preview"):
                settings.append(("preview", self.programs[program_id]["preview"]))
            for name, overrides in settings:
                for entry, index in self.runs_for(program_id, overrides):
                    cases.append((program_id, name, entry, index))

        def verify(results):
            problems = []
            for program_id, name, entry, index in cases:
                out = sj.outputs(results[index])
                if not all(math.isfinite(x) for p in out for x in p):
                    problems.append(f"{entry} at its {name}: not finite")
                elif not all(-1e-6 <= p[3] <= 1 + 1e-6 for p in out):
                    problems.append(f"{entry} at its {name}: alpha outside 0 to 1")
                elif name == "defaults" and program_id in NEUTRAL_AT_DEFAULTS and entry == "quib_" + program_id:
                    for pixel, got in zip(IMAGE, out):
                        if not close(got, pixel, 3e-5, 3e-5):
                            problems.append(f"{entry} at its defaults changed {pixel} into {got}")
                            break
            return problems

        self.check("every filter entry at its defaults and preview: finite, alpha in range, neutral defaults", verify)

    def add_parameter_effects(self):
        """Each parameter of each filter, moved away from its default (with the parameters it
        depends on set so that it can act), changes the output of some entry point: a module
        that reads a parameter from the wrong slot fails here."""
        cases = []
        for program_id, definition in self.programs.items():
            program = definition["program"]
            if program["kind"] == "texture":
                continue
            baselines = {}
            # The colour lookup's parameters act only with a table; its own check covers them.
            if program_id == "color_lookup":
                continue
            for p in program["parameters"]:
                if p["kind"]["kind"] not in MOVABLE or p["key"] in NOT_READ.get(program_id, ()):
                    continue
                context = dict(ACTING_CONTEXT.get(program_id, {}).get(p["key"], {}))
                if "visible_when" in p:
                    context[p["visible_when"]["key"]] = p["visible_when"]["value"]
                known = json.dumps(context, sort_keys=True)
                if known not in baselines:
                    baselines[known] = self.runs_for(program_id, context)
                moved = self.runs_for(program_id, {**context, p["key"]: moved_value(program_id, p)})
                cases.append((program_id, p["key"], baselines[known], moved))

        def verify(results):
            problems = []
            for program_id, key, before, after in cases:
                if not any(differs(sj.outputs(results[a]), sj.outputs(results[b]))
                           for (_, a), (_, b) in zip(before, after)):
                    problems.append(f"{program_id}: moving {key} changes no output")
            return problems

        self.check("every filter parameter changes the output when moved", verify)

    # -- paper textures --------------------------------------------------------------------------

    def add_textures(self):
        textures = [k for k, d in self.programs.items() if d["program"]["kind"] == "texture"]
        shifts = [(0, 0), (1, 0), (0, 1), (1, 1)]
        rng = random.Random(5)
        cases = []
        moved = []
        for texture_id in textures:
            definition = self.programs[texture_id]
            program = definition["program"]
            period = program["period"]
            points = [(rng.uniform(-period, period), rng.uniform(-period, period)) for _ in range(48)]
            positions = [(x + dx * period, y + dy * period) for dx, dy in shifts for x, y in points]

            def texture_run(overrides):
                slots, _ = sj.parameter_slots(program, overrides)
                return self.add_run(sj.texture_run(sj.unit_name(program["wgsl"]), program["entry"], positions, slots,
                                                   period=float(period), texel=PAPER_TEXEL))

            settings = [("defaults", {})] + [(p["id"], p.get("values", {})) for p in definition.get("presets", [])]
            runs = [(name, texture_run(overrides)) for name, overrides in settings]
            cases += [(texture_id, name, len(points), index) for name, index in runs]
            for p in program["parameters"]:
                far = far_end(p)
                moved.append((texture_id, p["key"], far, len(points), runs[0][1],
                              texture_run({p["key"]: number(far)})))

        def verify(results):
            problems = []
            for texture_id, name, count, index in cases:
                heights = [p[0] for p in sj.outputs(results[index])]
                where = f"{texture_id} {name}"
                if not all(math.isfinite(h) and 0.0 <= h <= 1.0 for h in heights):
                    problems.append(f"{where}: heights outside 0 to 1")
                    continue
                base = heights[:count]
                for shift in range(1, 4):
                    moved_heights = heights[shift * count:(shift + 1) * count]
                    worst = max(abs(a - b) for a, b in zip(base, moved_heights))
                    if worst > 2e-3:
                        problems.append(f"{where}: differs by {worst:.4f} one period away (shift {shift})")
                mean = sum(base) / count
                if math.sqrt(sum((h - mean) ** 2 for h in base) / count) < 0.01:
                    problems.append(f"{where}: flat surface")
            for texture_id, key, value, count, defaults, index in moved:
                before = sj.outputs(results[defaults])[:count]
                after = sj.outputs(results[index])[:count]
                if max(abs(a[0] - b[0]) for a, b in zip(before, after)) < 1e-3:
                    problems.append(f"{texture_id}: {key} {value} leaves the surface as at the defaults")
            return problems

        self.check("paper textures: finite heights in 0 to 1, seamless over the period, not flat, "
                   "and changed by each parameter", verify)


def far_end(parameter):
    """The end of a number parameter's range (its soft bounds, when it has them) farther from
    its default."""
    lo, hi = parameter.get("soft_bounds", (parameter["kind"]["min"], parameter["kind"]["max"]))
    default = parameter["default"]["value"]
    return hi if hi - default >= default - lo else lo
