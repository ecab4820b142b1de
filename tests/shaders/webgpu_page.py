"""Runs a job on the WebGPU device of a headless Chromium.

A small server on 127.0.0.1 serves the runner page and the job, and receives the
results the page posts back; Chromium runs with a fresh profile on its software Vulkan
device. The result is the page's JSON answer, or None when Chromium gave none in time.
"""

import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--enable-unsafe-webgpu", "--enable-features=Vulkan",
    "--use-vulkan=swiftshader", "--use-webgpu-adapter=swiftshader", "--disable-vulkan-surface",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
]

PAGE = b"<!doctype html><meta charset=utf-8><title>shader tests</title><script src=/runner.js></script>"


def run_job(job, timeout_seconds=240, chromium="chromium"):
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
        browser = subprocess.Popen([chromium, *CHROMIUM_FLAGS, f"--user-data-dir={profile}", url],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError as error:
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
        return {"failure": f"cannot start {chromium}: {error}"}
    try:
        done.wait(timeout_seconds)
        answer["cpu"] = tree_cpu(browser.pid)
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    result = answer.get("result")
    if result is not None:
        result["browser_cpu_seconds"] = answer.get("cpu")
    return result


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
