"""Runs a job on the WebGPU device of a headless Chromium.

A small server on 127.0.0.1 serves the runner page and the job, and receives the
results the page posts back; Chromium runs with a fresh profile on its software Vulkan
device. The result is the page's JSON answer, or a failure that says why there is none.
The profile folder is also the browser's temporary folder (its singleton socket folders and
shared memory files), and it is removed when the job ends, whatever the outcome.
"""

import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--enable-unsafe-webgpu", "--enable-features=Vulkan",
    "--use-vulkan=swiftshader", "--use-webgpu-adapter=swiftshader", "--disable-vulkan-surface",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
    "--no-proxy-server", "--disable-dev-shm-usage",
]

PAGE = b"<!doctype html><meta charset=utf-8><title>shader tests</title><script src=/runner.js></script>"


def run_job(job, timeout_seconds=150, chromium="chromium"):
    job_bytes = json.dumps(job).encode()
    script = open(os.path.join(HERE, "runner.js"), "rb").read()
    answer = {}
    done = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, body, content_type):
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if self.path == "/":
                self.reply(PAGE, "text/html")
            elif self.path == "/runner.js":
                self.reply(script, "text/javascript")
            elif self.path == "/job":
                self.reply(job_bytes, "application/json")
            else:
                self.send_error(404)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            answer["result"] = json.loads(self.rfile.read(length))
            self.send_response(204)
            self.end_headers()
            done.set()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    serving = threading.Thread(target=server.serve_forever, daemon=True)
    serving.start()
    profile = tempfile.mkdtemp(prefix="quib-chromium-")
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    try:
        with open(os.path.join(profile, "chromium.log"), "wb") as log:
            try:
                browser = subprocess.Popen([chromium, *CHROMIUM_FLAGS, f"--user-data-dir={profile}", url],
                                           stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                           env=browser_environment(profile), start_new_session=True)
            except OSError as error:
                return {"failure": f"cannot start {chromium} ({error}); scripts/install-deps --tests installs it",
                        "no_browser": True}
            try:
                exit_code = wait_for_answer(browser, done, timeout_seconds)
                answer["cpu"] = tree_cpu(browser.pid)
            finally:
                stop(browser)
        result = answer.get("result")
        if result is None:
            why = (f"Chromium exited with code {exit_code} before the page answered" if exit_code is not None
                   else f"the page gave no answer within {timeout_seconds} s")
            return {"failure": why + "; the browser's last output:\n" + log_tail(log.name)}
        result["browser_cpu_seconds"] = answer.get("cpu")
        return result
    finally:
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def browser_environment(profile):
    """The environment of the browser, whose temporary files go to a folder of the profile."""
    temporary = os.path.join(profile, "tmp")
    os.mkdir(temporary)
    return {**os.environ, "TMPDIR": temporary}


def wait_for_answer(browser, done, timeout_seconds):
    """Waits until the page answers, the browser exits or the time is up; the browser's exit
    code when it ended without an answer, else None."""
    deadline = time.monotonic() + timeout_seconds
    while not done.wait(0.25):
        if browser.poll() is not None:
            # An answer may still be on its way when the browser ends.
            return None if done.wait(1) else browser.returncode
        if time.monotonic() > deadline:
            return None
    return None


def stop(browser):
    """Ends the browser and every process it started (its own process group), so that none
    of them still writes into the profile when it is removed."""
    for signal_number, grace_seconds in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
        try:
            os.killpg(browser.pid, signal_number)
        except ProcessLookupError:
            break
        try:
            browser.wait(grace_seconds)
        except subprocess.TimeoutExpired:
            continue
        if wait_for_group_end(browser.pid, grace_seconds):
            break
    browser.wait()


def wait_for_group_end(group, seconds):
    """Whether every process of the group has ended within the given time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            os.killpg(group, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


def log_tail(path, lines=20):
    """The browser's last lines, without its complaints about the absent message bus."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    kept = [line for line in text.splitlines() if ":ERROR:dbus/" not in line]
    return "\n".join(kept[-lines:]) or "(nothing)"


def tree_cpu(root):
    """CPU seconds used so far by a process and all its descendants."""
    children = {}
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                fields = open(f"/proc/{name}/stat").read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(name))
            stats[int(name)] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    total, todo = 0.0, [root]
    while todo:
        pid = todo.pop()
        total += stats.get(pid, 0.0)
        todo += children.get(pid, [])
    return total
