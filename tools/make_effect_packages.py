#!/usr/bin/python3
"""Writes the two built-in effect packages from the tables below.

    tools/make_effect_packages.py

Writes layer-core/effect_catalogs/builtin/manifest.json (the 57 filters in 8 categories)
and layer-core/effect_catalogs/builtin/textures.json (the 18 paper textures with their
presets) as UTF-8 with CR LF line ends. The tables are the source of truth; the JSON files
are committed beside them. tools/check_effect_packages.py checks what this writes.
"""

import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILTIN = os.path.join(ROOT, "layer-core", "effect_catalogs", "builtin")


def hyphen(text):
    return text.replace("_", "-")


def message(key):
    return {"message": key}


# ---------------------------------------------------------------------------------------
# Values


def number_value(x):
    return {"kind": "number", "value": x}


def toggle_value(on):
    return {"kind": "toggle", "value": on}


def choice_value(index):
    return {"kind": "choice", "value": index}


def color_value(r, g, b, a=1):
    return {"kind": "color", "value": {"space": "Srgb", "rgba": [r, g, b, a]}}


def curve_value(points):
    return {"kind": "curve", "value": [list(p) for p in points]}


def gradient_value(stops, interpolation="Oklab"):
    return {
        "kind": "gradient",
        "value": {
            "stops": [{"position": p, "color": {"space": "Srgb", "rgba": list(c)}} for p, c in stops],
            "interpolation": interpolation,
        },
    }


BLACK_TO_WHITE = [(0, (0, 0, 0, 1)), (1, (1, 1, 1, 1))]


# ---------------------------------------------------------------------------------------
# Parameters. `label` is the key's part after "resources-parameter-<filter>-" unless a full
# message key is given with `label_key`.


def parameter(key, kind, default, *, label_key=None, dimension=None, opaque=False,
              section=None, page=None, visible=None, soft=None, power=None):
    p = {"key": key, "label_key": label_key, "kind": kind, "default": default}
    if dimension:
        p["dimension"] = dimension
    if opaque:
        p["opaque"] = True
    if section:
        p["section"] = message(section)
    if page:
        p["page"] = page
    if visible:
        p["visible_when"] = {"key": visible[0], "value": visible[1]}
    if soft:
        p["soft_bounds"] = list(soft)
    if power:
        p["mapping"] = {"type": "power", "exponent": power}
    return p


def number(key, lo, hi, step, decimals, unit, default, **extra):
    kind = {"kind": "number", "min": lo, "max": hi, "step": step, "decimals": decimals, "unit": unit}
    return parameter(key, kind, number_value(default), **extra)


def percent(key, lo, hi, default, **extra):
    return number(key, lo, hi, 1, 0, "%", default, **extra)


def plain(key, lo, hi, step, decimals, default, **extra):
    return number(key, lo, hi, step, decimals, "", default, **extra)


def angle(key, lo, hi, default, **extra):
    return number(key, lo, hi, 1, 0, "\u00b0", default, dimension="angle", **extra)


def pixels(key, lo, hi, step, decimals, default, **extra):
    return number(key, lo, hi, step, decimals, "px", default, dimension="composition_pixels", **extra)


def sized(key, lo, hi, default, **extra):
    """A pixel size whose slider follows a square-root curve (spreads, cells, blur radii)."""
    return pixels(key, lo, hi, 0.1, 1, default, power=0.5, **extra)


def count(key, lo, hi, default, **extra):
    return number(key, lo, hi, 1, 0, "", default, dimension="count", **extra)


def toggle(key, default, **extra):
    return parameter(key, {"kind": "toggle"}, toggle_value(default), **extra)


def color(key, rgba, **extra):
    return parameter(key, {"kind": "color"}, color_value(*rgba), **extra)


def choice(filter_id, key, values, default=0, **extra):
    options = [{"value": v, "label": message(f"resources-choice-{hyphen(filter_id)}-{hyphen(key)}-{hyphen(v)}")}
               for v in values]
    return parameter(key, {"kind": "choice", "options": options}, choice_value(default), **extra)


def labeled_choice(key, options, default=0, **extra):
    opts = [{"value": v, "label": label} for v, label in options]
    return parameter(key, {"kind": "choice", "options": opts}, choice_value(default), **extra)


def center(filter_id):
    """The two position parameters of a centred effect, the first under a position heading."""
    return [percent("center_x", 0, 100, 50, section=f"resources-section-{hyphen(filter_id)}-position"),
            percent("center_y", 0, 100, 50)]


def animation(filter_id, animate_default=True):
    section = f"resources-section-{hyphen(filter_id)}-animation"
    return [toggle("animate", animate_default, section=section),
            number("time", 0, 3600, 0.1, 2, "s", 0, dimension="time", section=section)]


def speed():
    return plain("speed", 0, 4, 0.05, 2, 1)


ANIMATION_PREVIEW = {"animate": toggle_value(False), "time": number_value(1.25)}


# ---------------------------------------------------------------------------------------
# Passes and lookups


def by_parameter(key, scale, padding):
    return {"kind": "parameter", "key": key, "scale": scale, "padding": padding}


def by_sum(terms, padding):
    return {"kind": "sum", "parameters": [{"key": k, "scale": s} for k, s in terms], "padding": padding}


def one_pass(filter_id, sampling):
    return [{"entry": f"quib_{filter_id}", "sampling": sampling}]


def blur_passes(filter_id, first="quib_blur_h"):
    sampling = by_parameter("sigma", 3, 0)
    return [{"entry": first, "sampling": sampling}, {"entry": f"quib_{filter_id}", "sampling": sampling}]


GAUSSIAN_LOOKUP = {"wgsl": ["gaussian-prepare.wgsl"], "entry": "quib_prepare_gaussian", "dependencies": ["sigma"],
                   "values": 129, "workgroup_size": [256, 1, 1], "workgroups": [1, 1, 1]}

MODULE_SETS = {
    "A": ["artistic_cells.wgsl"],
    "B": ["color.wgsl", "effects.wgsl"],
    "C": ["color.wgsl", "effects.wgsl", "filter_library.wgsl"],
    "D": ["local-adjustments.wgsl"],
    "E": ["local-adjustments.wgsl", "dehaze-math.wgsl", "dehaze.wgsl"],
    "F": ["color-lookup.wgsl"],
    "G": ["color.wgsl", "solid_color.wgsl"],
    "H": ["color.wgsl", "paper.wgsl"],
}

CATEGORIES = ["tone", "color", "detail", "blur", "artistic", "distort", "texture", "fill"]

ICONS = {
    "gaussian_blur": "blur", "unsharp_mask": "sharpen", "film_grain": "grain", "pixel_mosaic": "mosaic",
    "painterly": "paint", "swirl": "liquify", "solid_color": "fill", "gradient_fill": "gradient",
}
# Icons named after the filter id itself rather than its hyphenated form.
UNDERSCORE_ICONS = {"brightness_contrast", "hue_saturation", "photo_filter", "selective_color",
                    "channel_mixer", "color_lookup", "color_balance", "black_white", "gradient_map"}


# ---------------------------------------------------------------------------------------
# The filters with many parameters


def curves_parameters():
    page_label = "resources-parameter-curves-curve-{}"
    identity = curve_value([(0, 0), (1, 1)])
    params = [parameter(name, {"kind": "curve"}, identity, page=name, label_key=page_label.format(i))
              for i, name in enumerate(["rgb", "red", "green", "blue"])]
    params.append(choice("curves", "domain", ["encoded_rgb", "log_hdr"]))
    params.append(number("hdr_stops", 0, 127, 1, 0, "EV", 4, soft=(0, 15), visible=("domain", choice_value(1))))
    return params


CHANNEL_PAGES = [("rgb", "resources-parameter-curves-curve-0"), ("red", "resources-parameter-curves-curve-1"),
                 ("green", "resources-parameter-curves-curve-2"), ("blue", "resources-parameter-curves-curve-3")]


def levels_set(prefix, page):
    """Black, white, gamma (the input section) and the two outputs (the output section)."""
    label = "resources-parameter-levels-{}"
    into, out = "resources-section-levels-input", "resources-section-levels-output"

    def level(key, default, section):
        return number(prefix + key, -65504, 65504, 0.01, 3, "", default, soft=(0, 1), page=page,
                      label_key=label.format(hyphen(key)), section=section)

    return [level("black", 0, into), level("white", 1, into),
            number(prefix + "gamma", 0.1, 10, 0.05, 2, "", 1, page=page, label_key=label.format("gamma"),
                   section=into),
            level("output_black", 0, out), level("output_white", 1, out)]


def levels_parameters():
    params = levels_set("", "rgb")
    clipping = "resources-section-levels-clipping"
    params += [toggle("clamp_input", False, section=clipping), toggle("clamp_output", False, section=clipping)]
    for channel in ["red", "green", "blue"]:
        params += levels_set(channel + "_", channel)
    return params


def ordered(lower, upper, gap=0.001):
    return {"kind": "ordered_numbers", "lower": lower, "upper": upper, "gap": gap}


HUE_RANGES = [("reds", 30), ("yellows", 110), ("greens", 145), ("cyans", 195), ("blues", 265), ("magentas", 330)]


def hue_saturation_parameters():
    off, on = ("colorize", toggle_value(False)), ("colorize", toggle_value(True))
    label = "resources-parameter-hue-saturation-{}"
    params = [
        angle("hue", -180, 180, 0, page="rgb", visible=off),
        angle("colorize_hue", 0, 360, 0, page="rgb", visible=on, label_key=label.format("hue")),
        percent("saturation", -100, 100, 0, page="rgb", visible=off),
        percent("colorize_saturation", 0, 100, 25, page="rgb", visible=on, label_key=label.format("saturation")),
        percent("lightness", -100, 100, 0, page="rgb"),
    ]
    for name, hue_center in HUE_RANGES:
        extra = {"page": name, "visible": off}
        params += [
            angle(f"{name}_hue", -180, 180, 0, label_key=label.format("hue"), **extra),
            percent(f"{name}_saturation", -100, 100, 0, label_key=label.format("saturation"), **extra),
            percent(f"{name}_lightness", -100, 100, 0, label_key=label.format("lightness"), **extra),
            angle(f"{name}_center", 0, 360, hue_center, label_key=label.format("center"), **extra),
            angle(f"{name}_width", 0, 180, 30, label_key=label.format("width"), **extra),
            angle(f"{name}_feather", 0, 90, 30, label_key=label.format("feather"), **extra),
        ]
    params.append(toggle("colorize", False))
    return params


def hue_pages():
    return [{"id": name, "label": message(f"resources-parameter-black-white-{name}")} for name, _ in HUE_RANGES]


SELECTIVE_RANGES = [name for name, _ in HUE_RANGES] + ["whites", "neutrals", "blacks"]


def selective_color_parameters():
    params = []
    for name in SELECTIVE_RANGES:
        for ink in ["cyan", "magenta", "yellow", "black"]:
            params.append(number(f"{name}_{ink}", -100, 100, 1, 2, "%", 0, page=name,
                                 label_key=f"creation-color-{ink}"))
    params.append(parameter("mode", {"kind": "choice", "options": [
        {"value": "relative", "label": message("resources-choice-selective-color-relative")},
        {"value": "absolute", "label": message("resources-choice-selective-color-absolute")}]},
        choice_value(0)))
    return params


def selective_color_pages():
    return hue_pages() + [{"id": name, "label": message(f"resources-page-selective-color-{name}")}
                          for name in ["whites", "neutrals", "blacks"]]


def channel_mixer_parameters():
    identity = {"red": "red", "green": "green", "blue": "blue"}
    gray = {"red": 40, "green": 40, "blue": 20}
    params = []
    for out in ["red", "green", "blue", "gray"]:
        for source in ["red", "green", "blue"]:
            default = gray[source] if out == "gray" else (100 if identity[source] == out else 0)
            params.append(percent(f"{out}_{source}", -200, 200, default, page=out,
                                  label_key=f"creation-color-{source}"))
        params.append(percent(f"{out}_constant", -100, 100, 0, page=out,
                              label_key="resources-parameter-channel-mixer-constant"))
    params.append(toggle("monochrome", False))
    return params


def color_balance_parameters():
    params = []
    for tone in ["shadows", "midtones", "highlights"]:
        for channel in ["red", "green", "blue"]:
            params.append(percent(f"{tone}_{channel}", -100, 100, 0, page=tone))
    params.append(toggle("preserve_luminance", True))
    return params


def threshold_parameters():
    transparency_on = ("transparency", choice_value(1))
    return [
        plain("threshold", -65504, 65504, 0.01, 3, 0.5, soft=(0, 1)),
        labeled_choice("colors", [("black_white", message("resources-filter-black-white")),
                                  ("black", message("resources-illustration-black")),
                                  ("white", message("resources-illustration-white"))],
                       label_key="resources-illustration-colors"),
        labeled_choice("transparency", [("keep", message("resources-illustration-keep")),
                                        ("threshold", message("resources-filter-threshold"))],
                       label_key="resources-illustration-transparency"),
        plain("alpha_threshold", -65504, 65504, 0.01, 3, 0.5, soft=(0, 1), visible=transparency_on,
              label_key="resources-illustration-alpha-threshold"),
    ]


def color_lookup_parameters():
    spaces = [("srgb", "sRGB"), ("display_p3", "Display P3"), ("adobe_rgb", "Adobe RGB (1998)"),
              ("pro_photo", "ProPhoto RGB")]
    return [
        parameter("resource", {"kind": "lut3d"}, {"kind": "lut3d", "value": None},
                  label_key="resources-lookup-table"),
        labeled_choice("color_space", spaces, label_key="resources-lookup-space"),
        percent("intensity", 0, 100, 100, label_key="resources-lookup-intensity"),
    ]


def paper_parameters():
    return [
        color("color", (1, 1, 1, 1), opaque=True, label_key="resources-parameter-paper-color"),
        parameter("texture", {"kind": "texture"}, {"kind": "texture", "value": {"program": "drawing"}},
                  label_key="resources-parameter-paper-texture"),
        percent("relief", 0, 300, 0, label_key="resources-parameter-paper-texture-visibility"),
        angle("light", 0, 360, 225, label_key="resources-parameter-paper-light"),
        percent("through_paint", 0, 100, 100, label_key="resources-parameter-paper-through-paint"),
    ]


INK = (0.1, 0.1, 0.12, 1)
PAPER = (1, 1, 1, 1)
GRAPHITE = (0.22, 0.22, 0.24, 1)

# ---------------------------------------------------------------------------------------
# The catalogue: one row per filter, in package order.
#   id, category, kind, module set, parameters, extra program fields, preview


def filters():
    f = []

    def add(filter_id, category, modules, params, preview=None, kind="adjustment", **fields):
        f.append({"id": filter_id, "category": category, "kind": kind, "modules": modules,
                  "parameters": params, "preview": preview, "fields": fields})

    cells = {"alpha": "filter", "space": "blending", "resolution": "native"}
    add("dither_spread", "artistic", "A",
        [sized("spread", 0, 200, 8, label_key="resources-parameter-spread"),
         sized("cell_size", 1, 64, 2, label_key="resources-parameter-cell-size"),
         percent("density", 0, 100, 50, label_key="resources-parameter-density")],
        passes=one_pass("dither_spread", by_sum([("spread", 1), ("cell_size", 1.5)], 2)), **cells)
    add("scatter", "artistic", "A",
        [sized("spread", 0, 200, 10, label_key="resources-parameter-spread"),
         sized("cell_size", 1, 64, 1, label_key="resources-parameter-cell-size"),
         percent("density", 0, 100, 100, label_key="resources-parameter-density"),
         count("seed", 0, 16777215, 1, label_key="resources-parameter-variation")],
        passes=one_pass("scatter", by_sum([("spread", 1), ("cell_size", 1)], 1)), **cells)
    add("crystallize", "artistic", "A",
        [sized("cell_size", 2, 200, 16, label_key="resources-parameter-cell-size"),
         percent("stretch", -100, 100, 0, label_key="resources-parameter-stretch")],
        passes=one_pass("crystallize", by_parameter("cell_size", 2.125, 3)), **cells)
    add("brightness_to_opacity", "artistic", "B", [], alpha="filter", space="blending")
    local = {"resolution": "native"}
    add("shadows_highlights", "tone", "D",
        [percent("shadows", 0, 100, 0, label_key="resources-local-shadows"),
         percent("highlights", 0, 100, 0, label_key="resources-local-highlights")],
        preview={"shadows": number_value(50)},
        auxiliary={"kind": "analysis", "analysis": "local_illumination"}, **local)
    add("clarity", "detail", "D", [percent("amount", -100, 100, 0, label_key="resources-local-amount")],
        preview={"amount": number_value(50)},
        auxiliary={"kind": "analysis", "analysis": "local_illumination"}, **local)
    add("dehaze", "detail", "E", [percent("amount", -100, 100, 0, label_key="resources-local-amount")],
        preview={"amount": number_value(50)}, auxiliary={"kind": "analysis", "analysis": "dehaze"}, **local)
    display = {"resolution": "display"}
    add("curves", "tone", "B", curves_parameters(),
        preview={"rgb": curve_value([(0, 0), (0.25, 0.15), (0.75, 0.85), (1, 1)])},
        pages=[{"id": i, "label": message(l)} for i, l in CHANNEL_PAGES], **display)
    add("levels", "tone", "B", levels_parameters(),
        preview={"black": number_value(0.1), "white": number_value(0.9)},
        pages=[{"id": i, "label": message(l)} for i, l in CHANNEL_PAGES],
        constraints=[ordered(p + "black", p + "white") for p in ["", "red_", "green_", "blue_"]], **display)
    add("brightness_contrast", "tone", "B",
        [percent("brightness", -100, 100, 0), percent("contrast", -100, 100, 0)],
        preview={"contrast": number_value(25)}, **display)
    add("hue_saturation", "color", "B", hue_saturation_parameters(),
        preview={"hue": number_value(35), "saturation": number_value(18)},
        pages=[{"id": "rgb", "label": message("resources-parameter-hue-saturation-master")}] + hue_pages(),
        **display)
    add("invert", "color", "B", [], preview={}, **display)
    add("threshold", "tone", "B", threshold_parameters(), preview={}, alpha="filter", space="blending")
    add("desaturate", "color", "B", [], preview={}, **display)
    add("photo_filter", "color", "B",
        [color("color", (0.93, 0.55, 0.13, 1)),
         percent("density", 0, 100, 25),
         toggle("preserve_luminance", True,
                label_key="resources-parameter-color-balance-preserve-luminance")],
        preview={}, **display)
    add("selective_color", "color", "B", selective_color_parameters(),
        preview={"reds_cyan": number_value(-30), "blues_yellow": number_value(-25)},
        pages=selective_color_pages(),
        lookups=[{"wgsl": ["selective-prepare.wgsl"], "entry": "quib_prepare_selective",
                  "dependencies": [f"{r}_{i}" for r in SELECTIVE_RANGES
                                   for i in ["cyan", "magenta", "yellow", "black"]],
                  "values": 10, "workgroup_size": [1, 1, 1], "workgroups": [1, 1, 1]}], **display)
    add("channel_mixer", "color", "B", channel_mixer_parameters(),
        preview={"red_red": number_value(75), "red_blue": number_value(25), "blue_red": number_value(15),
                 "blue_blue": number_value(85)},
        pages=[{"id": c, "label": message(f"creation-color-{c}")} for c in ["red", "green", "blue", "gray"]],
        **display)
    add("color_lookup", "color", "F", color_lookup_parameters(), resolution="native",
        auxiliary={"kind": "lut3d", "resource": "resource", "color_space": "color_space"})
    add("color_balance", "color", "B", color_balance_parameters(),
        preview={"highlights_red": number_value(20), "shadows_blue": number_value(20)},
        pages=[{"id": t, "label": message(f"resources-section-color-balance-{t}")}
               for t in ["shadows", "midtones", "highlights"]], **display)
    add("exposure", "tone", "B",
        [number("exposure", -126, 126, 0.01, 2, "EV", 0, soft=(-10, 10)),
         plain("offset", -0.5, 0.5, 0.001, 3, 0),
         plain("gamma", 0.01, 9.99, 0.01, 2, 1)],
        preview={"exposure": number_value(0.8)}, **display)
    add("vibrance", "color", "B",
        [percent("vibrance", -100, 100, 0), percent("saturation", -100, 100, 0), toggle("protect_skin", True)],
        preview={"vibrance": number_value(45)}, **display)
    add("black_white", "color", "B",
        [percent(name, -200, 300, d) for name, d in
         [("reds", 40), ("yellows", 60), ("greens", 40), ("cyans", 60), ("blues", 20), ("magentas", 80)]] +
        [toggle("tint", False),
         color("tint_color", (0.88, 0.77, 0.6, 1), opaque=True, visible=("tint", toggle_value(True)))],
        **display)
    add("gradient_map", "color", "B",
        [parameter("gradient", {"kind": "gradient"}, gradient_value(BLACK_TO_WHITE)),
         percent("amount", 0, 100, 100)], **display)
    add("posterize", "artistic", "B", [plain("levels", 2, 255, 1, 0, 4)], **display)
    add("gaussian_blur", "blur", "C",
        [sized("sigma", 0, 100, 20, soft=(0, 100))],
        preview={"sigma": number_value(3)}, passes=blur_passes("gaussian_blur"), lookups=[GAUSSIAN_LOOKUP],
        alpha="filter", space="blending", resolution="display")
    add("unsharp_mask", "detail", "C",
        [sized("sigma", 0, 100, 2), percent("amount", 0, 500, 100), plain("threshold", 0, 1, 0.01, 2, 0)],
        passes=blur_passes("unsharp_mask"), lookups=[GAUSSIAN_LOOKUP], space="blending")
    add("high_pass", "detail", "C",
        [sized("sigma", 0, 100, 10), percent("amount", 0, 400, 100)],
        passes=blur_passes("high_pass"), lookups=[GAUSSIAN_LOOKUP], space="blending")
    add("motion_blur", "blur", "C",
        [pixels("distance", 0, 1000, 1, 0, 20), angle("angle", -180, 180, 0)],
        passes=one_pass("motion_blur", by_parameter("distance", 0.5, 1)), alpha="filter", space="linear")
    add("denoise", "detail", "C", [percent("strength", 0, 100, 50)],
        passes=one_pass("denoise", {"kind": "neighborhood", "radius": 2}), space="blending")
    add("edge_detect", "detail", "C",
        [pixels("radius", 1, 16, 0.5, 1, 1), plain("strength", 0, 4, 0.05, 2, 1), toggle("invert", False)],
        passes=one_pass("edge_detect", by_parameter("radius", 1, 1)))
    add("white_balance", "color", "C",
        [percent("temperature", -100, 100, 0), percent("tint", -100, 100, 0), toggle("preserve_luminance", True)],
        preview={"temperature": number_value(35)})
    add("split_tone", "color", "C",
        [color("shadows", (0.18, 0.36, 0.72, 1), opaque=True), color("highlights", (1, 0.72, 0.35, 1), opaque=True),
         percent("balance", -100, 100, 0), percent("strength", 0, 100, 50)])
    add("vignette", "tone", "C",
        [percent("strength", -100, 100, 50), percent("radius", 0, 200, 100), percent("softness", 0, 100, 50)]
        + center("vignette"), space="linear")
    add("film_grain", "texture", "C",
        [percent("amount", 0, 100, 18), pixels("size", 0.5, 8, 0.1, 1, 1), toggle("color", False), speed()]
        + animation("film_grain", animate_default=False),
        preview=dict(ANIMATION_PREVIEW), resolution="display", time=True)
    add("bloom", "blur", "C",
        [sized("sigma", 0, 100, 20), percent("amount", 0, 400, 50), plain("threshold", 0, 16, 0.01, 2, 1)],
        passes=blur_passes("bloom", first="quib_bloom_h"), lookups=[GAUSSIAN_LOOKUP],
        alpha="filter", space="linear")
    add("soft_focus", "blur", "C", [sized("sigma", 0, 100, 8), percent("amount", 0, 100, 50)],
        passes=blur_passes("soft_focus"), lookups=[GAUSSIAN_LOOKUP], space="blending")
    add("halftone", "artistic", "C",
        [pixels("size", 2, 200, 0.5, 1, 8), angle("angle", -90, 90, 45), plain("contrast", 0, 4, 0.05, 2, 1),
         color("ink", INK, opaque=True), color("paper", PAPER, opaque=True)],
        passes=one_pass("halftone", by_parameter("size", 2, 1)))
    add("crosshatch", "artistic", "C",
        [pixels("spacing", 2, 100, 0.5, 1, 8), pixels("width", 0.5, 20, 0.1, 1, 1.5), angle("angle", -90, 90, 45),
         color("ink", INK, opaque=True), color("paper", PAPER, opaque=True)])
    add("emboss", "detail", "C",
        [pixels("radius", 1, 32, 0.5, 1, 2), angle("angle", -180, 180, 135), plain("strength", 0, 5, 0.05, 2, 1)],
        passes=one_pass("emboss", by_parameter("radius", 1, 1)))
    add("pixel_mosaic", "artistic", "C", [pixels("size", 1, 512, 1, 0, 16)],
        passes=one_pass("pixel_mosaic", by_parameter("size", 0.5, 1)), alpha="filter")
    add("chromatic_aberration", "distort", "C",
        [pixels("distance", 0, 100, 0.1, 1, 4), angle("angle", -180, 180, 0)],
        passes=one_pass("chromatic_aberration", by_parameter("distance", 1, 1)), alpha="filter")
    add("painterly", "artistic", "C", [pixels("radius", 1, 32, 0.5, 1, 4), percent("strength", 0, 100, 100)],
        passes=one_pass("painterly", by_parameter("radius", 1, 1)))
    add("solarize", "color", "C", [plain("threshold", 0, 1, 0.01, 2, 0.5), percent("strength", 0, 100, 100)],
        **display)
    add("pencil", "artistic", "C",
        [sized("sigma", 0, 100, 3), plain("contrast", 0, 8, 0.05, 2, 2),
         color("ink", GRAPHITE, opaque=True), color("paper", PAPER, opaque=True)],
        passes=blur_passes("pencil"), lookups=[GAUSSIAN_LOOKUP])
    add("kaleidoscope", "distort", "C",
        [count("segments", 2, 32, 6), angle("angle", -180, 180, 0)] + center("kaleidoscope"),
        passes=one_pass("kaleidoscope", {"kind": "document"}), alpha="filter")
    add("swirl", "distort", "C",
        [angle("turn", -720, 720, 90), pixels("radius", 1, 4096, 1, 0, 200)] + center("swirl"),
        passes=one_pass("swirl", {"kind": "document"}), alpha="filter")
    animated = {"alpha": "filter", "resolution": "display", "time": True}
    add("ripple", "distort", "C",
        [pixels("distance", 0, 200, 0.5, 1, 8), pixels("wavelength", 2, 1000, 1, 0, 40), speed()]
        + center("ripple") + animation("ripple"),
        preview=dict(ANIMATION_PREVIEW), passes=one_pass("ripple", by_parameter("distance", 1, 1)), **animated)
    add("glass", "distort", "C",
        [pixels("distance", 0, 200, 0.5, 1, 8), pixels("scale", 2, 1000, 1, 0, 40), percent("roughness", 0, 100, 50)],
        passes=one_pass("glass", by_parameter("distance", 1, 1)), alpha="filter")
    add("rainy_glass", "distort", "C",
        [pixels("distance", 0, 200, 0.5, 1, 12), pixels("scale", 4, 1000, 1, 0, 60), percent("amount", 0, 100, 50),
         speed()] + animation("rainy_glass"),
        preview=dict(ANIMATION_PREVIEW), passes=one_pass("rainy_glass", by_parameter("distance", 1, 1)), **animated)
    add("vhs", "texture", "C",
        [pixels("distance", 0, 100, 0.5, 1, 6), plain("noise", 0, 1, 0.01, 2, 0.3), plain("lines", 0, 1, 0.01, 2, 0.5),
         speed()] + animation("vhs"),
        preview=dict(ANIMATION_PREVIEW), passes=one_pass("vhs", by_parameter("distance", 1.5, 1)), **animated)
    add("crt", "texture", "C",
        [plain("curvature", 0, 1, 0.01, 2, 0.3), plain("lines", 0, 1, 0.01, 2, 0.5), plain("mask", 0, 1, 0.01, 2, 0.4),
         plain("separation", 0, 1, 0.01, 2, 0.2)] + animation("crt"),
        preview=dict(ANIMATION_PREVIEW), passes=one_pass("crt", {"kind": "document"}), **animated)
    add("heat_haze", "distort", "C",
        [pixels("distance", 0, 200, 0.5, 1, 6), pixels("scale", 2, 1000, 1, 0, 50), speed(),
         percent("detail", 0, 100, 50)] + animation("heat_haze"),
        preview=dict(ANIMATION_PREVIEW), passes=one_pass("heat_haze", by_parameter("distance", 1, 1)), **animated)
    add("iridescence", "color", "C",
        [percent("strength", 0, 100, 50), pixels("scale", 2, 2000, 1, 0, 200), speed()] + animation("iridescence"),
        preview=dict(ANIMATION_PREVIEW), resolution="display", time=True)
    add("domain_warp", "distort", "C",
        [pixels("distance", 0, 400, 0.5, 1, 20), pixels("scale", 2, 2000, 1, 0, 120), speed()]
        + animation("domain_warp"),
        preview=dict(ANIMATION_PREVIEW), passes=one_pass("domain_warp", by_parameter("distance", 1, 1)), **animated)
    add("solid_color", "fill", "G", [color("color", (0.16, 0.33, 0.58, 1))], kind="generator",
        resolution="display", constant_color="color")
    add("paper", "fill", "H", paper_parameters(), kind="generator", resolution="display", constant_color="color")
    add("gradient_fill", "fill", "C",
        [parameter("gradient", {"kind": "gradient"}, gradient_value(BLACK_TO_WHITE)),
         choice("gradient_fill", "style", ["linear", "radial", "reflected"]),
         angle("angle", -180, 180, 90), percent("scale", 10, 400, 100)] + center("gradient_fill"),
        kind="generator", resolution="display")
    return f


# ---------------------------------------------------------------------------------------
# The paper textures: id, label, period, parameters before the seed (key, label, min, max,
# step, decimals, unit, default) and presets (id, values).

TEXTURES = [
    ("watercolor", "Watercolor", 128,
     [("felt", "Felt", 0.4, 5, 0.1, 1, "mm", 1), ("pressing", "Pressing", 0, 100, 1, 0, "%", 45)],
     [("hot_press", {"felt": 2, "pressing": 85}), ("cold_press", {}), ("rough", {"felt": 3, "pressing": 5}),
      ("torchon", {"felt": 4, "pressing": 0})]),
    ("drawing", "Drawing", 64,
     [("tooth", "Tooth", 0.1, 1, 0.01, 2, "mm", 0.35), ("finish", "Finish", 0, 100, 1, 0, "%", 35)],
     [("drawing_paper", {}), ("bristol", {"tooth": 0.2, "finish": 55})]),
    ("newsprint", "Newsprint", 64,
     [("flocs", "Flocs", 0.3, 6, 0.1, 1, "mm", 1.5), ("fuzz", "Fuzz", 0, 100, 1, 0, "%", 60)],
     [("newsprint", {})]),
    ("laid", "Laid", 175,
     [("laid", "Laid lines", 0.5, 2, 0.05, 2, "mm", 1), ("chain", "Chain lines", 10, 50, 0.5, 1, "mm", 25)],
     [("ingres", {})]),
    ("honeycomb", "Honeycomb", 64, [("pitch", "Pitch", 0.5, 3, 0.05, 2, "mm", 1.1)], [("pastel_paper", {})]),
    ("sanded", "Sanded", 64, [("grit", "Grit", 0.012, 0.1, 0.001, 3, "mm", 0.035)],
     [("sanded_pastel", {}), ("coarse_sanded", {"grit": 0.09})]),
    ("washi", "Washi", 175,
     [("fiber", "Fiber length", 2, 25, 0.5, 1, "mm", 10), ("density", "Fibers", 0, 2, 0.05, 2, "/mm\u00b2", 0.4),
      ("strands", "Strands", 0, 100, 1, 0, "%", 0)],
     [("washi", {}), ("unryu", {"density": 0.3, "strands": 100})]),
    ("handmade", "Handmade", 175,
     [("amount", "Inclusions", 0, 100, 1, 0, "%", 50), ("size", "Inclusion size", 2, 20, 0.5, 1, "mm", 6)],
     [("handmade_paper", {})]),
    ("canvas", "Canvas", 64,
     [("threads", "Threads", 8, 30, 0.5, 1, "/cm", 13), ("irregularity", "Irregularity", 0, 100, 1, 0, "%", 50),
      ("priming", "Priming", 0, 100, 1, 0, "%", 70)],
     [("canvas", {}), ("linen", {"threads": 20, "irregularity": 40, "priming": 60}),
      ("canvas_paper", {"threads": 10, "irregularity": 0, "priming": 90})]),
    ("fabric", "Fabric", 64,
     [("threads", "Threads", 3, 30, 0.1, 1, "/cm", 9), ("irregularity", "Irregularity", 0, 100, 1, 0, "%", 60),
      ("openness", "Openness", 0, 100, 1, 0, "%", 0), ("priming", "Priming", 0, 100, 1, 0, "%", 0)],
     [("rough_linen", {"threads": 11, "irregularity": 80, "openness": 10, "priming": 30}),
      ("burlap", {"threads": 3.8, "irregularity": 70, "openness": 72, "priming": 0})]),
    ("gesso", "Gesso", 128,
     [("brush", "Brush marks", 0.2, 1.5, 0.01, 2, "mm", 0.4), ("sanding", "Sanding", 0, 100, 1, 0, "%", 70),
      ("down", "Downward strokes", 0, 100, 1, 0, "%", 50)],
     [("gesso_panel", {"sanding": 75}), ("gesso_across", {"sanding": 75, "down": 0}),
      ("gesso_down", {"sanding": 75, "down": 100}), ("brushed_gesso", {"brush": 0.6, "sanding": 0}),
      ("rough_gesso_across", {"brush": 0.6, "sanding": 0, "down": 0}),
      ("rough_gesso_down", {"brush": 0.6, "sanding": 0, "down": 100})]),
    ("concrete", "Concrete", 128,
     [("grain", "Grain", 0.02, 1, 0.01, 2, "mm", 0.12), ("pores", "Pores", 0, 100, 1, 0, "%", 15),
      ("pore_size", "Pore size", 0.2, 6, 0.05, 2, "mm", 0.9), ("scratches", "Scratches", 0, 100, 1, 0, "%", 0)],
     [("drafting_film", {"grain": 0.03, "pores": 0}), ("chalkboard", {"grain": 0.15, "pores": 0, "scratches": 60}),
      ("concrete", {})]),
    ("aggregate", "Aggregate", 128,
     [("grain", "Grain", 0.1, 12, 0.01, 2, "mm", 0.4), ("embed", "Embedding", 0, 100, 1, 0, "%", 30)],
     [("sand", {}), ("asphalt", {"grain": 6, "embed": 25})]),
    ("wood", "Wood", 175,
     [("rings", "Rings", 2, 12, 0.1, 1, "mm", 5), ("weathering", "Weathering", 0, 100, 1, 0, "%", 70),
      ("knots", "Knots", 0, 100, 1, 0, "%", 40)],
     [("weathered_wood", {})]),
    ("crackle", "Crackle", 175,
     [("size", "Size", 3, 40, 0.1, 1, "mm", 22), ("gap", "Gap", 0, 3, 0.05, 2, "mm", 1.2),
      ("folds", "Folds", 0, 100, 1, 0, "%", 0)],
     [("cracked_earth", {}), ("crumpled_paper", {"size": 9, "gap": 0, "folds": 50})]),
    ("papyrus", "Papyrus", 175,
     [("width", "Strips", 5, 60, 0.5, 1, "mm", 25), ("across", "Across", 0, 100, 1, 0, "%", 100),
      ("down", "Down", 0, 100, 1, 0, "%", 85)],
     [("papyrus", {}), ("reeds_across", {"down": 0}), ("reeds_down", {"across": 0, "down": 100})]),
    ("leaf", "Leaf", 128,
     [("size", "Leaves", 10, 80, 0.5, 1, "mm", 45), ("veins", "Veins", 1, 10, 0.1, 1, "mm", 3)],
     [("leaf", {})]),
    ("quilt", "Embossed tissue", 64, [("cell", "Motif spacing", 14, 40, 0.1, 1, "mm", 21)], [("toilet", {})]),
]


# ---------------------------------------------------------------------------------------
# JSON building


def finish_parameter(filter_id, p, literal=False):
    out = {}
    for field in ["dimension", "opaque"]:
        if field in p:
            out[field] = p[field]
    out["key"] = p["key"]
    if literal:
        out["label"] = p["label_key"]
    else:
        out["label"] = message(p["label_key"] or f"resources-parameter-{hyphen(filter_id)}-{hyphen(p['key'])}")
    for field in ["section", "page", "visible_when", "soft_bounds", "mapping"]:
        if field in p:
            out[field] = p[field]
    out["kind"] = p["kind"]
    out["default"] = p["default"]
    return out


PROGRAM_FIELDS = ["constant_color", "alpha", "space", "resolution", "time", "passes", "lookups", "auxiliary",
                  "pages", "constraints"]


def filter_definition(f):
    program = {"abi": 5, "id": f["id"], "label": message(f"resources-filter-{hyphen(f['id'])}"), "kind": f["kind"]}
    fields = f["fields"]
    for name in ["constant_color", "alpha", "space", "resolution"]:
        if name in fields:
            program[name] = fields[name]
    program["wgsl"] = MODULE_SETS[f["modules"]]
    program["entry"] = f"quib_{f['id']}"
    for name in ["passes", "time", "lookups", "auxiliary", "pages"]:
        if name in fields:
            program[name] = fields[name]
    program["parameters"] = [finish_parameter(f["id"], p) for p in f["parameters"]]
    if "constraints" in fields:
        program["constraints"] = fields["constraints"]
    unknown = set(fields) - set(PROGRAM_FIELDS)
    assert not unknown, unknown
    if f["id"] in ICONS:
        icon = ICONS[f["id"]]
    elif f["id"] in UNDERSCORE_ICONS:
        icon = f["id"]
    else:
        icon = hyphen(f["id"])
    definition = {"program": program, "category": f["category"], "icon": icon}
    if f["preview"] is not None:
        definition["preview"] = f["preview"]
    return definition


def texture_definition(texture_id, label, period, params, presets):
    parameters = [finish_parameter(texture_id, number(key, lo, hi, step, decimals, unit, default, label_key=name),
                                   literal=True)
                  for key, name, lo, hi, step, decimals, unit, default in params]
    parameters.append(finish_parameter(texture_id, count("seed", 0, 16777215, 1, label_key="Variation"),
                                       literal=True))
    program = {"abi": 5, "id": texture_id, "label": label, "kind": "texture",
               "wgsl": ["texture_library.wgsl", f"texture_{texture_id}.wgsl"], "entry": f"quib_{texture_id}",
               "period": period, "parameters": parameters}
    return {"program": program, "category": "paper", "icon": "paper",
            "presets": [{"id": preset_id, "label": message(f"resources-paper-{hyphen(preset_id)}"),
                         "values": {k: number_value(v) for k, v in values.items()}}
                        for preset_id, values in presets]}


def manifest():
    return {"categories": [{"id": c, "label": message(f"resources-category-{c}")} for c in CATEGORIES],
            "filters": [filter_definition(f) for f in filters()],
            "format": 2}


def textures():
    return {"format": 2, "categories": [{"id": "paper", "label": "Paper"}],
            "filters": [texture_definition(*t) for t in TEXTURES]}


# ---------------------------------------------------------------------------------------
# Layout: nested objects are indented; parameters, passes, lookups, pages, options, values
# and constraints stand on one line each.

INLINE_KEYS = {"parameters", "passes", "lookups", "pages", "constraints", "categories", "presets"}


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def layout(value, indent=0, key=None):
    pad = "  " * indent
    if isinstance(value, dict) and key not in ("preview", "values", "kind", "default", "auxiliary", "label"):
        if not value:
            return "{}"
        items = [f'{pad}  {json.dumps(k, ensure_ascii=False)}: {layout(v, indent + 1, k)}' for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list) and key in INLINE_KEYS | {"filters"}:
        if not value:
            return "[]"
        if key == "filters":
            items = [pad + "  " + layout(v, indent + 1) for v in value]
        else:
            items = [pad + "  " + compact(v) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return compact(value)


def package_bytes(package):
    """The stored form: the laid-out text in UTF-8 with CR LF line ends."""
    return (layout(package) + "\n").replace("\n", "\r\n").encode("utf-8")


def write(name, package):
    with open(os.path.join(BUILTIN, name), "wb") as out:
        out.write(package_bytes(package))


def main():
    os.makedirs(BUILTIN, exist_ok=True)
    write("manifest.json", manifest())
    write("textures.json", textures())


if __name__ == "__main__":
    main()
