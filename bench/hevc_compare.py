#!/usr/bin/python3
"""Times the HEVC decoder against dec265 and ffmpeg on photo-sized pictures; not part of CI.

    bench/hevc_compare.py            (run from anywhere; installs x265, libde265-examples,
                                      ffmpeg when missing and builds build/release)

Inputs, made once into build/bench-inputs/hevc/ from one synthetic 4032 x 3024 8-bit photo
(gradients under Gaussian grain, ImageMagick):
  - photo_default.hevc: x265 at its defaults; photo_qp22.hevc: x265 --qp 22;
  - heif_1440x960.hevc: the photo scaled to 1440 x 960, coded by heif-enc, its item as Annex-B;
  - the photo as 48 tiles of 512 x 512 (8 x 6, padded at the right and bottom), all intra:
    tiles48.hevc, one 48-picture stream for the others, and tile_NN.hevc, one stream per tile
    for ours, which decodes per tile as the HEIF reader does.
Each decoder runs one thread: tools/hevc_decode (which also writes the planes and their
MD5s), `libde265-dec265 -q -t 0`, `ffmpeg -v error -threads 1 -i S -f null -`. The figure is the
best of five runs of user + system CPU time of the process; the peak RSS is ours, beside the
decoder's own estimate for a 12 MP picture (794,820,608 bytes). The tiles are timed in one
process for ours too: BM_DecodeTiles of bench/hevc_decode_bench (CPU time of one pass over
the 48 streams, a fresh decoder each), since the reader decodes the tiles of a grid in-process.
"""

import importlib.util
import os
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INPUTS = os.path.join(ROOT, "build", "bench-inputs", "hevc")
RELEASE = os.path.join(ROOT, "build", "release")
OURS = os.path.join(RELEASE, "tools", "hevc_decode")
PACKAGES = {"x265": "x265", "libde265-dec265": "libde265-examples", "ffmpeg": "ffmpeg", "heif-enc": "libheif-examples",
            "convert": "imagemagick"}
ESTIMATE_12MP = 794_820_608
RUNS = 5


def run(arguments, **options):
    subprocess.run(arguments, check=True, **options)


def install_tools():
    missing = sorted({package for tool, package in PACKAGES.items() if shutil.which(tool) is None})
    if missing:
        run(["apt-get", "install", "-y", "--no-install-recommends"] + missing)


def build_ours():
    if not os.path.exists(os.path.join(RELEASE, "build.ninja")):
        run(["cmake", "-S", ROOT, "-B", RELEASE, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DQUIB_SANITIZE=OFF"])
    run(["cmake", "--build", RELEASE, "-j3", "--target", "hevc_decode", "hevc_decode_bench"])


def fixture_script():
    spec = importlib.util.spec_from_file_location("fixtures", os.path.join(ROOT, "tools", "make_avif_fixtures.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def path(name):
    return os.path.join(INPUTS, name)


def x265(source, size, target, *options):
    run(["x265", "--input", source, "--input-res", size, "--fps", "1", "--log-level", "error", "--no-progress",
         "-o", target] + list(options))


def split_pictures(stream):
    """The access units of a stream whose every picture starts with its VPS."""
    starts = [i for i in range(len(stream) - 4) if stream[i:i + 4] == b"\0\0\0\1" and (stream[i + 4] >> 1) & 63 == 32]
    return [stream[start:end] for start, end in zip(starts, starts[1:] + [len(stream)])]


def make_inputs():
    os.makedirs(INPUTS, exist_ok=True)
    if os.path.exists(path("tile_47.hevc")):
        return
    photo = path("photo.png")
    run(["convert", "-size", "4032x3024", "-seed", "1", "gradient:#d08040-#2050a0", "(", "-size", "4032x3024",
         "radial-gradient:#ffffff-#303030", ")", "-compose", "multiply", "-composite", "-attenuate", "0.8",
         "+noise", "Gaussian", "-depth", "8", photo])
    planes = path("photo.yuv")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", photo, "-pix_fmt", "yuv420p", "-f", "rawvideo", planes])
    x265(planes, "4032x3024", path("photo_default.hevc"), "--frames", "1")
    x265(planes, "4032x3024", path("photo_qp22.hevc"), "--frames", "1", "--qp", "22")
    small = path("photo_1440x960.png")
    run(["convert", photo, "-resize", "1440x960!", small])
    heic = path("heif_1440x960.heic")
    run(["heif-enc", small, "-o", heic])
    fixtures = fixture_script()
    container = fixtures.Container(open(heic, "rb").read())
    units = fixtures.hevc_item_units(container, container.primary)
    with open(path("heif_1440x960.hevc"), "wb") as out:
        out.write(b"".join(b"\0\0\0\1" + unit for unit in units))
    tiles = path("tiles.yuv")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", photo, "-vf", "pad=4096:3072,untile=8x6", "-pix_fmt",
         "yuv420p", "-f", "rawvideo", tiles])
    x265(tiles, "512x512", path("tiles48.hevc"), "--frames", "48", "--keyint", "1", "--repeat-headers")
    pictures = split_pictures(open(path("tiles48.hevc"), "rb").read())
    assert len(pictures) == 48, len(pictures)
    for index, picture in enumerate(pictures):
        with open(path("tile_%02d.hevc" % index), "wb") as out:
            out.write(picture)
    for scratch in (planes, tiles):
        os.remove(scratch)


def cpu_and_peak(command):
    """User + system seconds of the best of RUNS runs of a shell command, and its peak RSS in
    bytes (that of its largest process)."""
    best, peak = None, 0
    report = path("time.txt")
    for _ in range(RUNS):
        run(["/usr/bin/time", "-f", "%U %S %M", "-o", report, "bash", "-c", command], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        user, system, peak_kb = open(report).read().split()[-3:]
        seconds = float(user) + float(system)
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, int(peak_kb) * 1024)
    return best, peak


def tiles_in_process():
    """The CPU seconds of BM_DecodeTiles, best of RUNS repetitions."""
    report = subprocess.run([os.path.join(RELEASE, "bench", "hevc_decode_bench"), "--benchmark_filter=BM_DecodeTiles",
                             "--benchmark_repetitions=%d" % RUNS, "--benchmark_format=csv"],
                            env=dict(os.environ, HEVC_BENCH_TILES=INPUTS), capture_output=True, text=True,
                            check=True).stdout
    times = [float(line.split(",")[3]) for line in report.splitlines()
             if line.startswith('"BM_DecodeTiles') and "_mean" not in line and "_median" not in line
             and "_stddev" not in line and "_cv" not in line]
    return min(times) / 1000


def main():
    install_tools()
    build_ours()
    make_inputs()
    streams = [("4032x3024 x265 defaults", "photo_default.hevc"), ("4032x3024 x265 --qp 22", "photo_qp22.hevc"),
               ("1440x960 heif-enc item", "heif_1440x960.hevc")]
    rows = []
    for label, name in streams:
        rows.append((label, f"{OURS} < {path(name)}", path(name)))
    # The peak RSS of the tiles comes from the largest of the 48 processes; the time from BM_DecodeTiles.
    tile_loop = f"for tile in {INPUTS}/tile_??.hevc; do {OURS} < $tile; done"
    rows.append(("48 tiles of 512x512", tile_loop, path("tiles48.hevc")))
    print("%-26s %9s %9s %9s %11s %11s %12s" % ("stream", "ours s", "dec265 s", "ffmpeg s", "ours/dec265",
                                                "ours/ffmpeg", "our peak MB"))
    for label, ours_command, other_stream in rows:
        ours, peak = cpu_and_peak(ours_command)
        if other_stream == path("tiles48.hevc"):
            ours = tiles_in_process()
        dec265, _ = cpu_and_peak(f"libde265-dec265 -q -t 0 {other_stream}")
        ffmpeg, _ = cpu_and_peak(f"ffmpeg -nostdin -v error -threads 1 -i {other_stream} -f null -")
        print("%-26s %9.3f %9.3f %9.3f %11.2f %11.2f %12.1f" % (label, ours, dec265, ffmpeg, ours / dec265,
                                                                ours / ffmpeg, peak / 1e6))
    print("RSS ceiling of a 12 MP picture: %.1f MB (peak RSS counts only what the decoder touched)" %
          (ESTIMATE_12MP / 1e6))


if __name__ == "__main__":
    main()
