#!/usr/bin/python3
"""Checks the built-in effect packages and shader modules against the catalogue's rules.

    tools/check_effect_packages.py [builtin folder]

Reads manifest.json, textures.json and the WGSL modules they name, and checks the
inventory (counts of definitions, parameters by kind, unit, dimension, mapping and
opacity, passes, lookups, previews, presets, modules), the text rules (identifiers,
labels, module names, entry names), the value rules of every default, preview and
preset, the sampling footprints, the constraints, and the stored form of the files
(UTF-8 packages and ASCII modules with CR LF line ends). Prints every problem found and
exits with 1 when there is one.
"""

import collections
import json
import math
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_effect_packages  # noqa: E402

EXPECTED = {
    "filters": 57, "filter categories": 8, "filter parameters": 299, "filters with passes": 26,
    "filters with lookups": 7, "previews": 26, "filter modules": 12,
    "textures": 18, "texture parameters": 61, "presets": 38, "texture modules": 19,
    "kinds": {"number": 254, "toggle": 19, "color": 12, "choice": 6, "curve": 4, "gradient": 2, "lut3d": 1,
              "texture": 1},
    "units": {"%": 128, "": 47, "\u00b0": 35, "px": 34, "s": 8, "EV": 2},
    "dimensions": {"angle": 35, "composition_pixels": 34, "time": 8, "count": 2},
    "power mappings": 11, "opaque": 10,
}

IDENTIFIER = re.compile(r"[A-Za-z0-9._:-]{1,128}")
MESSAGE_KEY = re.compile(r"[a-z][a-z0-9-]{0,127}")
ENTRY = re.compile(r"[A-Za-z_][A-Za-z0-9_]{0,127}")
MODULE_NAME = re.compile(r"[A-Za-z0-9_-][A-Za-z0-9._-]*\.wgsl")
DECLARATION = re.compile(r"(?:fn|const|override|alias|struct|var(?:<[^>]*>)?)\s+([A-Za-z_][A-Za-z0-9_]*)")
SPACES = ["srgb", "display_p3", "adobe_rgb", "pro_photo"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Checker:
    def __init__(self, folder):
        self.folder = folder
        self.problems = []

    def fail(self, where, text):
        self.problems.append(f"{where}: {text}")

    def expect(self, condition, where, text):
        if not condition:
            self.fail(where, text)

    # -- labels and names ------------------------------------------------------------

    def label_ok(self, label, limit):
        if isinstance(label, str):
            return 1 <= len(label.encode("utf-8")) <= limit
        return isinstance(label, dict) and list(label) == ["message"] and bool(
            MESSAGE_KEY.fullmatch(label["message"]))

    # -- values ------------------------------------------------------------------------

    def value_ok(self, p, value):
        kind = p["kind"]["kind"]
        if value.get("kind") != kind:
            return False
        v = value.get("value")
        if kind == "number":
            k = p["kind"]
            lo, hi, step = f32(k["min"]), f32(k["max"]), f32(k["step"])
            if not (math.isfinite(lo) and math.isfinite(hi) and lo <= hi and step > 0 and k["decimals"] <= 6):
                return False
            x = f32(v)
            if p.get("dimension") in ("source_pixels", "composition_pixels"):
                lo = min(lo, -65536) if lo < 0 else 0
                hi = max(hi, 65536)
            if not (math.isfinite(x) and lo <= x <= hi):
                return False
            if p.get("dimension") == "count":
                return all(float(t).is_integer() for t in (k["min"], k["max"], v))
            return True
        if kind == "toggle":
            return isinstance(v, bool)
        if kind == "choice":
            options = p["kind"]["options"]
            values = [o if isinstance(o, str) else o["value"] for o in options]
            return (isinstance(v, int) and 0 <= v < len(options) <= 256 and len(set(values)) == len(values)
                    and all(1 <= len(x.encode()) <= 256 for x in values)
                    and all(isinstance(o, str) or self.label_ok(o["label"], 256) for o in options))
        if kind == "color":
            rgba = v["rgba"]
            return all(math.isfinite(c) for c in rgba) and 0 <= rgba[3] <= 1 and "linear_rgb" not in v
        if kind == "curve":
            xs = [pt[0] for pt in v]
            return (2 <= len(v) <= 32 and xs[0] == 0 and xs[-1] == 1
                    and all(0 <= c <= 1 for pt in v for c in pt) and all(a < b for a, b in zip(xs, xs[1:])))
        if kind == "gradient":
            stops = v["stops"]
            pos = [s["position"] for s in stops]
            return (2 <= len(stops) <= 32 and pos[0] == 0 and pos[-1] == 1 and all(a < b for a, b in zip(pos, pos[1:]))
                    and v["interpolation"] in ("LinearRgb", "Oklab", "Classic")
                    and all(0 <= s["color"]["rgba"][3] <= 1 for s in stops))
        if kind == "lut3d":
            return v is None
        if kind == "texture":
            return v is None or (isinstance(v, dict) and v.get("program") in self.texture_ids)
        return False

    def parameter_ok(self, where, p):
        key = p["key"]
        w = f"{where} parameter {key}"
        self.expect(1 <= len(key.encode()) <= 128, w, "key length")
        self.expect(self.label_ok(p["label"], 256), w, "label")
        if "section" in p:
            self.expect(self.label_ok(p["section"], 256), w, "section")
        kind = p["kind"]["kind"]
        mapping = p.get("mapping", {"type": "linear"})
        if kind == "number":
            k = p["kind"]
            if "soft_bounds" in p:
                lo, hi = p["soft_bounds"]
                self.expect(f32(k["min"]) <= lo <= hi <= f32(k["max"]), w, "soft bounds outside the range")
            if mapping["type"] == "log":
                self.expect(k["min"] > 0, w, "log mapping needs a positive minimum")
            if mapping["type"] == "power":
                self.expect(0.125 <= mapping["exponent"] <= 8, w, "power exponent")
        else:
            self.expect("soft_bounds" not in p and mapping["type"] == "linear", w, "numeric presentation")
        self.expect(not p.get("opaque") or kind == "color", w, "opaque on a non-colour")
        self.expect(p.get("dimension") != "count" or kind == "number", w, "count on a non-number")
        self.expect(self.value_ok(p, p["default"]), w, "default refused")

    # -- programs ----------------------------------------------------------------------

    def footprint(self, program, key, scale):
        if not (math.isfinite(scale) and scale >= 0):
            return None
        for p in program["parameters"]:
            if p["key"] == key and p["kind"]["kind"] == "number" and f32(p["kind"]["min"]) >= 0:
                return f32(p["kind"]["max"]) * f32(scale)
        return None

    def pass_ok(self, where, program, sampling):
        kind = sampling["kind"]
        if kind == "neighborhood":
            return sampling["radius"] <= 4096
        if kind == "parameter":
            product = self.footprint(program, sampling["key"], sampling["scale"])
            return product is not None and sampling["padding"] + math.ceil(product) <= 4096
        if kind == "sum":
            terms = sampling["parameters"]
            total = sampling["padding"]
            for t in terms:
                product = self.footprint(program, t["key"], t["scale"])
                if product is None:
                    return False
                total += product
            return 1 <= len(terms) <= 16 and math.ceil(total) <= 4096
        return kind == "document"

    def program_ok(self, where, program, module_names):
        params = program["parameters"]
        keys = [p["key"] for p in params]
        by_key = {p["key"]: p for p in reversed(params)}
        kind = program["kind"]
        self.expect(program["abi"] == 5, where, "abi")
        self.expect(program["entry"] == "quib_" + program["id"], where, "entry name")
        self.expect((kind == "texture") == ("period" in program), where, "period")
        if kind == "texture":
            self.expect(8 <= program["period"] <= 400, where, "period range")
            self.expect(all(p["kind"]["kind"] in ("number", "toggle", "choice") for p in params), where,
                        "texture parameter kind")
        if "constant_color" in program:
            target = by_key.get(program["constant_color"])
            self.expect(kind == "generator" and target and target["kind"]["kind"] == "color"
                        and not program.get("passes") and not program.get("lookups"), where, "constant colour")
        self.expect(isinstance(program["wgsl"], list) and 1 <= len(program["wgsl"]) <= 64, where, "module list")
        module_names.extend(program["wgsl"])
        self.expect(len(params) <= 64 and len(program.get("constraints", [])) <= 128, where, "list sizes")
        pages = program.get("pages", [])
        page_ids = [pg["id"] for pg in pages]
        self.expect(len(pages) <= 16 and len(set(page_ids)) == len(page_ids), where, "pages")
        for pg in pages:
            self.expect(self.label_ok(pg["label"], 256) and 1 <= len(pg["id"]) <= 128, where, "page label")
        for p in params:
            if "page" in p:
                self.expect(p["page"] in page_ids, where, f"unknown page {p['page']}")
            if "visible_when" in p:
                cond = p["visible_when"]
                target = by_key.get(cond["key"])
                self.expect(target is not None and cond["key"] != p["key"]
                            and target["kind"]["kind"] in ("toggle", "choice")
                            and self.value_ok(target, cond["value"]), where, f"visibility of {p['key']}")
        passes = program.get("passes", [])
        self.expect(len(passes) <= 8, where, "pass count")
        for i, ps in enumerate(passes):
            self.expect(bool(ENTRY.fullmatch(ps["entry"])), where, "pass entry name")
            self.expect(ps["entry"].startswith("quib_"), where, "pass entry prefix")
            self.expect(self.pass_ok(where, program, ps["sampling"]), where, f"footprint of pass {ps['entry']}")
        if passes:
            self.expect(passes[-1]["entry"] == program["entry"], where, "last pass is the program entry")
        for lookup in program.get("lookups", []):
            self.expect(re.fullmatch(r"quib_prepare_[a-z0-9_]+", lookup["entry"]) is not None, where,
                        "lookup entry name")
            self.expect(1 <= lookup["values"] <= 4096, where, "lookup values")
            for triple in (lookup["workgroup_size"], lookup["workgroups"]):
                self.expect(1 <= triple[0] * triple[1] * triple[2] <= 256, where, "workgroup product")
            deps = lookup["dependencies"]
            self.expect(len(deps) <= 64 and len(set(deps)) == len(deps)
                        and all(d in by_key and by_key[d]["kind"]["kind"] != "lut3d" for d in deps), where,
                        "lookup dependencies")
            module_names.extend(lookup["wgsl"])
        if program.get("time"):
            self.expect(by_key.get("animate", {}).get("kind", {}).get("kind") == "toggle"
                        and by_key.get("time", {}).get("kind", {}).get("kind") == "number", where,
                        "animate and time parameters")
        self.expect(len(set(keys)) == len(keys), where, "duplicate parameter")
        for p in params:
            self.parameter_ok(where, p)
        self.constraints_ok(where, program, {p["key"]: p["default"] for p in params})
        aux = program.get("auxiliary")
        luts = [p for p in params if p["kind"]["kind"] == "lut3d"]
        if aux and aux["kind"] == "lut3d":
            space = by_key.get(aux["color_space"])
            self.expect(len(luts) == 1 and luts[0]["key"] == aux["resource"] and space is not None
                        and space["kind"]["kind"] == "choice"
                        and all((o if isinstance(o, str) else o["value"]) in SPACES
                                for o in space["kind"]["options"]), where, "colour lookup declaration")
        else:
            self.expect(not luts, where, "colour lookup without its declaration")
            if aux:
                self.expect(kind == "adjustment", where, "analysis on a non-adjustment")

    def constraints_ok(self, where, program, values):
        for c in program.get("constraints", []):
            lower, upper = values.get(c["lower"]), values.get(c["upper"])
            self.expect(lower is not None and upper is not None and c["lower"] != c["upper"], where,
                        "constraint parameters")
            if lower and upper:
                self.expect(upper["value"] - lower["value"] >= c["gap"], where,
                            f"constraint {c['lower']} < {c['upper']}")

    def instance_ok(self, where, program, overrides):
        params = {p["key"]: p for p in program["parameters"]}
        values = {k: p["default"] for k, p in params.items()}
        for key, value in overrides.items():
            if key not in params:
                self.fail(where, f"unknown parameter {key}")
                continue
            self.expect(self.value_ok(params[key], value), where, f"value of {key} refused")
            values[key] = value
        self.constraints_ok(where, program, values)

    # -- packages ----------------------------------------------------------------------

    def read_package(self, name, written):
        path = os.path.join(self.folder, name)
        raw = open(path, "rb").read()
        self.expect(raw == written, name, "differs from what tools/make_effect_packages.py writes")
        text = raw.decode("utf-8")
        self.expect(b"\n" not in raw.replace(b"\r\n", b""), name, "line ends other than CR LF")
        self.expect(len(raw) <= 16 * 1024 * 1024, name, "too large")
        package = json.loads(text)
        self.expect(package["format"] == 2, name, "format")
        return package

    def catalog_ok(self, name, package, label_limit=160):
        categories = [c["id"] for c in package["categories"]]
        self.expect(len(set(categories)) == len(categories), name, "duplicate category")
        for c in package["categories"]:
            self.expect(IDENTIFIER.fullmatch(c["id"]) and self.label_ok(c["label"], label_limit), name,
                        f"category {c['id']}")
        ids = []
        modules = []
        for d in package["filters"]:
            program = d["program"]
            where = f"{name} {program['id']}"
            self.expect(IDENTIFIER.fullmatch(program["id"]) and self.label_ok(program["label"], label_limit)
                        and IDENTIFIER.fullmatch(d["icon"]) and d["category"] in categories
                        and program["id"] not in ids, where, "definition identifiers")
            ids.append(program["id"])
            self.program_ok(where, program, modules)
            self.instance_ok(where + " preview", program, d.get("preview", {}))
            preset_ids = []
            for preset in d.get("presets", []):
                self.expect(program["kind"] == "texture" and IDENTIFIER.fullmatch(preset["id"])
                            and self.label_ok(preset["label"], label_limit) and preset["id"] not in preset_ids,
                            where, f"preset {preset['id']}")
                preset_ids.append(preset["id"])
                self.instance_ok(f"{where} preset {preset['id']}", program, preset.get("values", {}))
        for m in modules:
            self.expect(MODULE_NAME.fullmatch(m) and 5 <= len(m) <= 128, name, f"module name {m}")
        return list(dict.fromkeys(modules))

    def module_ok(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            self.fail(name, "missing")
            return ""
        raw = open(path, "rb").read()
        self.expect(all(b < 128 for b in raw), name, "not ASCII")
        self.expect(b"\n" not in raw.replace(b"\r\n", b"") and b"\r" not in raw.replace(b"\r\n", b""), name,
                    "line ends other than CR LF")
        self.expect(0 < len(raw) <= 1024 * 1024, name, "size")
        return raw.decode("ascii", "replace")

    def entries_ok(self, package, texts):
        for d in package["filters"]:
            program = d["program"]
            joined = "".join(texts.get(m, "") for m in program["wgsl"])
            entries = [program["entry"]] + [ps["entry"] for ps in program.get("passes", [])]
            for entry in entries:
                self.expect(re.search(r"\bfn\s+" + entry + r"\s*\(", joined), program["id"], f"no function {entry}")
            for lookup in program.get("lookups", []):
                text = "".join(texts.get(m, "") for m in lookup["wgsl"])
                self.expect(re.search(r"\bfn\s+" + lookup["entry"] + r"\s*\(", text), program["id"],
                            f"no function {lookup['entry']}")
                self.expect(len(text) <= 262144, program["id"], "lookup shader size")
            self.expect(1 <= len(joined) <= 1048576, program["id"], "program shader size")

    def names_ok(self, package, texts):
        """Every module-level name follows the helper prefix of its module, every quib_ function
        is an entry of a program or lookup that names the module, and no two modules of one
        list define the same name."""
        entries = collections.defaultdict(set)
        for d in package["filters"]:
            program = d["program"]
            lists = [(program["wgsl"], [program["entry"]] + [p["entry"] for p in program.get("passes", [])])]
            lists += [(lookup["wgsl"], [lookup["entry"]]) for lookup in program.get("lookups", [])]
            for modules, names in lists:
                for m in modules:
                    entries[m].update(names)
                defined = collections.Counter(n for m in modules for n in module_names(texts.get(m, "")))
                doubles = sorted(n for n, count in defined.items() if count > 1)
                self.expect(not doubles, program["id"], f"names defined twice in {modules}: {doubles}")
        for m, names in entries.items():
            for name in module_names(texts.get(m, "")):
                if name.startswith("quib_"):
                    self.expect(name in names, m, f"{name} is no entry of a program that uses the module")
                else:
                    self.expect(name.startswith(helper_prefixes(m)), m, f"{name} lacks the prefix of its module")

    def census(self, filters, textures):
        params = [p for d in filters["filters"] for p in d["program"]["parameters"]]
        tparams = [p for d in textures["filters"] for p in d["program"]["parameters"]]
        numbers = [p for p in params if p["kind"]["kind"] == "number"]
        found = {
            "filters": len(filters["filters"]), "filter categories": len(filters["categories"]),
            "filter parameters": len(params),
            "filters with passes": sum(1 for d in filters["filters"] if d["program"].get("passes")),
            "filters with lookups": sum(1 for d in filters["filters"] if d["program"].get("lookups")),
            "previews": sum(1 for d in filters["filters"] if "preview" in d),
            "filter modules": len(self.filter_modules), "textures": len(textures["filters"]),
            "texture parameters": len(tparams),
            "presets": sum(len(d.get("presets", [])) for d in textures["filters"]),
            "texture modules": len(self.texture_modules),
            "kinds": dict(collections.Counter(p["kind"]["kind"] for p in params)),
            "units": dict(collections.Counter(p["kind"]["unit"] for p in numbers)),
            "dimensions": dict(collections.Counter(p["dimension"] for p in params if "dimension" in p)),
            "power mappings": sum(1 for p in params if p.get("mapping", {}).get("type") == "power"),
            "opaque": sum(1 for p in params if p.get("opaque")),
        }
        for key, expected in EXPECTED.items():
            self.expect(found[key] == expected, "census", f"{key}: {found[key]} instead of {expected}")
        self.expect(all(p["kind"]["kind"] == "number" for p in tparams), "census", "texture parameter kinds")

    def run(self):
        textures = self.read_package("textures.json", make_effect_packages.package_bytes(
            make_effect_packages.textures()))
        self.texture_ids = [d["program"]["id"] for d in textures["filters"]]
        filters = self.read_package("manifest.json", make_effect_packages.package_bytes(
            make_effect_packages.manifest()))
        self.texture_modules = self.catalog_ok("textures.json", textures)
        self.filter_modules = self.catalog_ok("manifest.json", filters)
        self.expect(not set(self.texture_modules) & set(self.filter_modules), "modules", "shared by both packages")
        texts = {m: self.module_ok(m) for m in self.filter_modules + self.texture_modules}
        self.entries_ok(filters, texts)
        self.entries_ok(textures, texts)
        self.names_ok(filters, texts)
        self.names_ok(textures, texts)
        self.census(filters, textures)
        stray = {f for f in os.listdir(self.folder) if f.endswith(".wgsl")} - set(texts)
        self.expect(not stray, "modules", f"not named by any program: {sorted(stray)}")
        return self.problems


def module_names(text):
    """The names a WGSL module declares at module level."""
    names, depth = [], 0
    for line in text.splitlines():
        code = line.split("//", 1)[0]
        if depth == 0:
            match = DECLARATION.match(code)
            if match:
                names.append(match.group(1))
        depth += code.count("{") - code.count("}")
    return names


def helper_prefixes(module):
    """The prefixes of the names a module may define besides its entries."""
    if module == "texture_library.wgsl":
        return ("tx_", "TX_", "Tx")
    if module.startswith("texture_"):
        own = module[len("texture_"):-len(".wgsl")]
        return (own + "_", own.upper() + "_")
    if module == "artistic_cells.wgsl":
        return ("ac_", "AC_")
    if module.startswith("dehaze"):
        return ("dehaze_", "DEHAZE_")
    return ("fx_", "FX_")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "layer-core", "effect_catalogs", "builtin")
    problems = Checker(folder).run()
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problems")
        return 1
    print("effect packages and modules pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
