#!/usr/bin/python3
"""Compiles and runs the built-in shader modules on a WebGPU device.

    tests/shaders/run_shader_tests.py [--programs id,id,...]

Every module list of every built-in program and lookup is compiled as one unit with the
test host (tests/shaders/host.wgsl), every entry point builds a compute pipeline, and the
chosen entry points run on the device and are compared with values computed here from
the formulas the modules implement. Without Chromium or a WebGPU adapter the test skips
(exit code 77), unless CI=true, where it fails.
"""

import argparse
import concurrent.futures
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
    job_units = units.job_units()
    results = run_in_browsers(job_units, checks.runs, args.chromium)

    missing = [why for why in map(missing_device, results) if why]
    if missing and os.environ.get("CI") != "true":
        print(f"SKIPPED: {missing[0]}; with CI=true this fails", flush=True)
        return SKIPPED
    failures = missing or [result["failure"] for result in results if result.get("failure")]
    if not failures:
        failures += compile_failures([u for r in results for u in r["units"]])
        failures += checks.verify(merged_runs(results, len(checks.runs)))
        print(f"adapter {results[0]['adapter']}; {len(job_units)} units, "
              f"{sum(len(u['entries']) for u in job_units)} pipelines, {len(checks.runs)} runs in "
              f"{len(results)} browsers; compile {max(r['milliseconds']['compile'] for r in results):.0f} ms, "
              f"runs {max(r['milliseconds']['run'] for r in results):.0f} ms; "
              f"browser CPU {sum(r['browser_cpu_seconds'] for r in results):.1f} s")
    for name, ok in checks.summary():
        print(f"{'ok  ' if ok else 'FAIL'} {name}")
    for f in failures:
        print("FAIL", f)
    print(f"{time.monotonic() - started:.1f} s")
    return 1 if failures else 0


# The exit code by which CTest knows a skipped test.
SKIPPED = 77


def missing_device(result):
    """Why the machine offers no WebGPU device at all (no browser, or a browser without an
    adapter), or None."""
    if result.get("no_browser"):
        return result["failure"]
    if not result.get("failure") and not result.get("adapter"):
        return (f"no WebGPU adapter ({result.get('reason')}): the shaders cannot be compiled or run; "
                "Chromium's software Vulkan device provides one with the flags of webgpu_page.py")
    return None


# Browsers that compile in parallel, each in its own GPU process.
BROWSERS = min(2, os.cpu_count() or 1)


def run_in_browsers(units, runs, chromium):
    """Splits the units (with the runs that use them) between browsers of their own, which
    compile in parallel, balancing the pipelines each has to build."""
    groups = [[] for _ in range(BROWSERS)]
    for unit in sorted(units, key=lambda u: -len(u["entries"])):
        min(groups, key=lambda g: sum(len(u["entries"]) for u in g)).append(unit)
    jobs = []
    for group in filter(None, groups):
        names = {u["name"] for u in group}
        indexes = [i for i, run in enumerate(runs) if run["unit"] in names]
        jobs.append(({"units": group, "runs": [runs[i] for i in indexes]}, indexes))
    with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
        answers = list(pool.map(lambda job: run_job_with_retry(job[0], chromium), jobs))
    for answer, (_, indexes) in zip(answers, jobs):
        if "runs" in answer:
            answer["run_indexes"] = indexes
    return answers


def run_job_with_retry(job, chromium):
    """The browser's answer; a browser that ended, hung or lost its device without answering
    gets one more try, so that a crash of the software device does not fail the suite."""
    answer = webgpu_page.run_job(job, chromium=chromium)
    if answer.get("failure") and not answer.get("no_browser"):
        print("retrying after a browser failure:", answer["failure"], flush=True)
        answer = webgpu_page.run_job(job, chromium=chromium)
    return answer


def merged_runs(results, count):
    """The run results of every browser in the order of the job's runs."""
    merged = [{"error": "not run"}] * count
    for result in results:
        for index, run in zip(result["run_indexes"], result["runs"]):
            merged[index] = run
    return merged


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
