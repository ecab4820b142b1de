#!/usr/bin/python3
"""Compiles and runs the built-in shader modules on a WebGPU device.

    tests/shaders/run_shader_tests.py [--programs id,id,...]

Every module list of every built-in program and lookup is compiled as one unit with the
test host (tests/shaders/host.wgsl), every entry point builds a compute pipeline, and the
chosen entry points run on the device and are compared with values computed here from
the formulas the modules implement. Fails when Chromium offers no WebGPU adapter.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import shader_checks  # noqa: E402
import shader_job  # noqa: E402
import webgpu_page  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--programs", help="comma-separated program ids to compile and run (default: all)")
    parser.add_argument("--chromium", default="chromium")
    args = parser.parse_args()

    started = time.monotonic()
    programs = shader_job.programs()
    if args.programs:
        wanted = set(args.programs.split(","))
        programs = {k: v for k, v in programs.items() if k in wanted}
    units = shader_job.Units()
    for definition in programs.values():
        units.add_program(definition["program"])
    checks = shader_checks.Checks(units, programs)
    job = {"units": units.job_units(), "runs": checks.runs}
    result = webgpu_page.run_job(job, chromium=args.chromium)

    failures = []
    if result is None:
        failures.append("Chromium gave no answer")
    elif result.get("failure"):
        failures.append("runner page failed: " + result["failure"])
    elif not result.get("adapter"):
        failures.append("no WebGPU adapter: the device tests cannot run")
    else:
        failures += compile_failures(result["units"])
        failures += checks.verify(result["runs"])
        ms = result["milliseconds"]
        print(f"adapter {result['adapter']}; {len(job['units'])} units, "
              f"{sum(len(u['entries']) for u in job['units'])} pipelines in {ms['compile']:.0f} ms; "
              f"{len(job['runs'])} runs in {ms['run']:.0f} ms; browser CPU {result['browser_cpu_seconds']:.1f} s")
    for name, ok in checks.summary():
        print(f"{'ok  ' if ok else 'FAIL'} {name}")
    for f in failures:
        print("FAIL", f)
    print(f"{time.monotonic() - started:.1f} s")
    return 1 if failures else 0


def compile_failures(units):
    failures = []
    for unit in units:
        for error in unit["errors"][:5]:
            failures.append(f"{unit['name']}: {error}")
        for entry in unit["entries"]:
            if entry["error"]:
                failures.append(f"{unit['name']} {entry['wrapper']}: {entry['error']}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
