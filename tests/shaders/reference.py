"""Expected values of the checked entry points, computed in double precision from the
formulas the modules implement (sRGB transfer curve, levels, curves, HSL, Oklab, the
Gaussian kernel preparation), without the shader code.
"""

import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def srgb_encode(x):
    a = abs(x)
    e = 12.92 * a if a <= 0.0031308 else 1.055 * a ** (1 / 2.4) - 0.055
    return math.copysign(e, x)


def srgb_decode(x):
    a = abs(x)
    d = a / 12.92 if a <= 0.04045 else ((a + 0.055) / 1.055) ** 2.4
    return math.copysign(d, x)


def straight_encoded(pixel):
    r, g, b, a = pixel
    if a <= 0:
        return [0.0, 0.0, 0.0]
    return [srgb_encode(c / a) for c in (r, g, b)]


def associate(encoded, alpha):
    return [srgb_decode(c) * alpha for c in encoded] + [alpha]


# -- Gaussian kernel ------------------------------------------------------------------------


def gaussian_values(sigma_parameter, texel):
    """The 129 prepared values: (1 / sum, tap pairs, 0, 0) and the pairs (offset, weight),
    or (0, ceil(3 sigma), sigma, texel) alone for kernels wider than sigma 85 texels."""
    sigma = f32(f32(sigma_parameter) / f32(texel))
    reach = math.ceil(f32(3 * sigma))
    radius = min(reach, 255)

    def weight(i):
        if i == 0:
            return 1.0
        return math.exp(-0.5 * (i / sigma) ** 2) if i <= radius else 0.0

    total = 1 + 2 * sum(weight(i) for i in range(1, radius + 1))
    if sigma > 85:
        return [(0.0, float(reach), sigma, texel)] + [(0.0, 0.0, 0.0, 0.0)] * 128
    pairs = []
    for p in range(128):
        j = 2 * p + 1
        a, b = weight(j), weight(j + 1)
        offset = (j + b / (a + b) if a + b > 0 else j) * texel
        pairs.append((offset, (a + b) / total, 0.0, 0.0))
    count = sum(1 for _, w, _, _ in pairs if w > 1e-20)
    return [(1 / total, float(count), 0.0, 0.0)] + pairs


def blurred_row(row, sigma):
    """A row convolved with the normalised Gaussian of sigma texels, edges extended: the
    sampled kernel out to ceil(3 sigma) for sigma up to 85, the kernel integrated over each
    texel beyond."""
    reach = math.ceil(3 * sigma)
    if sigma > 85:
        scale = 1 / (sigma * math.sqrt(2))
        weights = [0.5 * (math.erf((i + 0.5) * scale) - math.erf((i - 0.5) * scale)) for i in range(-reach, reach + 1)]
    else:
        reach = min(reach, 255)
        weights = [math.exp(-0.5 * (i / sigma) ** 2) for i in range(-reach, reach + 1)]
    total = sum(weights)
    last = len(row) - 1
    return [sum(w * row[min(max(x + i - reach, 0), last)] for i, w in enumerate(weights)) / total
            for x in range(len(row))]


# -- tone ----------------------------------------------------------------------------------


def invert(pixel, values):
    return associate([1 - c for c in straight_encoded(pixel)], pixel[3])


def exposure(pixel, values):
    stops, offset, gamma = values["exposure"], values["offset"], values["gamma"]
    r, g, b, a = pixel
    out = []
    for c in (r, g, b):
        v = c / a * 2 ** stops + offset
        out.append(math.copysign(abs(v) ** (1 / gamma), v) * a)
    return out + [a]


def level(x, black, white, gamma, out_black, out_white, clamp_input, clamp_output):
    t = (x - black) / (white - black)
    if clamp_input:
        t = min(max(t, 0.0), 1.0)
    t = math.copysign(abs(t) ** (1 / gamma), t)
    y = out_black + (out_white - out_black) * t
    if clamp_output:
        y = min(max(y, min(out_black, out_white)), max(out_black, out_white))
    return y


def levels(pixel, values):
    def stage(prefix, x):
        keys = ["black", "white", "gamma", "output_black", "output_white"]
        return level(x, *[values[prefix + k] for k in keys], values["clamp_input"], values["clamp_output"])

    c = [stage("", x) for x in straight_encoded(pixel)]
    c = [stage(prefix, x) for prefix, x in zip(["red_", "green_", "blue_"], c)]
    return associate(c, pixel[3])


def piecewise(points, x):
    x = min(max(x, 0.0), 1.0)
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return points[-1][1]


def curves(pixel, values):
    channels = [values["red"], values["green"], values["blue"]]
    master = values["rgb"]
    if values["domain"] == 0:
        c = [piecewise(master, piecewise(curve, x)) for curve, x in zip(channels, straight_encoded(pixel))]
        return associate(c, pixel[3])
    stops = values["hdr_stops"]
    floor = 2.0 ** -8
    a = pixel[3]
    out = []
    for curve, v in zip(channels, pixel[:3]):
        x = (math.log2(max(v / a, 0.0) + floor) + 8) / (8 + stops)
        y = piecewise(master, piecewise(curve, x))
        out.append((2 ** (y * (8 + stops) - 8) - floor) * a)
    return out + [a]


# -- hue and saturation ----------------------------------------------------------------------

TO_XYZ = [[0.4123908, 0.3575843, 0.1804808], [0.2126390, 0.7151687, 0.0721923], [0.0193308, 0.1191948, 0.9505322]]
XYZ_TO_LMS = [[0.8189330101, 0.3618667424, -0.1288597137], [0.0329845436, 0.9293118715, 0.0361456387],
              [0.0482003018, 0.2643662691, 0.6338517070]]
LMS_TO_LAB = [[0.2104542553, 0.7936177850, -0.0040720468], [1.9779984951, -2.4285922050, 0.4505937099],
              [0.0259040371, 0.7827717662, -0.8086757660]]


def multiply(m, v):
    return [sum(m[r][k] * v[k] for k in range(3)) for r in range(3)]


def oklab(linear):
    lms = multiply(XYZ_TO_LMS, multiply(TO_XYZ, linear))
    return multiply(LMS_TO_LAB, [math.copysign(abs(x) ** (1 / 3), x) for x in lms])


def hsl(c):
    hi, lo = max(c), min(c)
    light = (hi + lo) / 2
    d = hi - lo
    if d <= 0:
        return 0.0, 0.0, light
    s = d / (1 - abs(2 * light - 1))
    r, g, b = c
    if hi == r:
        h = ((g - b) / d) % 6
    elif hi == g:
        h = (b - r) / d + 2
    else:
        h = (r - g) / d + 4
    return h / 6, s, light


def hsl_rgb(h, s, light):
    chroma = (1 - abs(2 * light - 1)) * s
    h6 = (h % 1.0) * 6
    x = chroma * (1 - abs(h6 % 2 - 1))
    sector = [(chroma, x, 0), (x, chroma, 0), (0, chroma, x), (0, x, chroma), (x, 0, chroma), (chroma, 0, x)]
    r, g, b = sector[min(int(h6), 5)]
    m = light - chroma / 2
    return [r + m, g + m, b + m]


def lighten(light, amount):
    return light + (1 - light) * amount if amount >= 0 else light * (1 + amount)


def range_weight(hue, center, width, feather):
    d = abs((hue - center + 180) % 360 - 180)
    inside = d - width / 2
    if inside <= 0:
        return 1.0
    if feather <= 0:
        return 0.0
    return min(max(1 - inside / feather, 0.0), 1.0)


HUE_RANGES = ["reds", "yellows", "greens", "cyans", "blues", "magentas"]


def hue_saturation(pixel, values):
    c = straight_encoded(pixel)
    h, s, light = hsl([max(x, 0.0) for x in c])
    if values["colorize"]:
        out = hsl_rgb(values["colorize_hue"] / 360, values["colorize_saturation"] / 100,
                      lighten(light, values["lightness"] / 100))
        return associate(out, pixel[3])
    shift = [values["hue"], values["saturation"], values["lightness"]]
    _, a, b = oklab([srgb_decode(x) for x in c])
    hue = math.degrees(math.atan2(b, a)) % 360
    presence = min(max(math.hypot(a, b) / 0.02, 0.0), 1.0)
    for name in HUE_RANGES:
        w = presence * range_weight(hue, values[name + "_center"], values[name + "_width"], values[name + "_feather"])
        shift = [x + w * values[f"{name}_{k}"] for x, k in zip(shift, ["hue", "saturation", "lightness"])]
    out = hsl_rgb(h + shift[0] / 360, min(max(s * (1 + shift[1] / 100), 0.0), 1.0), lighten(light, shift[2] / 100))
    return associate(out, pixel[3])


def solid(rgba):
    """A colour parameter as a premultiplied linear pixel."""
    return [srgb_decode(x) * rgba[3] for x in rgba[:3]] + [rgba[3]]
