#!/usr/bin/python3
"""Runs our local commands beside their peers and prints medians and ratios.

Called by run_local.sh, which installs the peers and makes the inputs. Every
job runs ROUNDS times, interleaved with its peers so that load from elsewhere
on the machine falls on all of them alike; wall time and peak resident memory
are taken per process (wait4).
"""
import argparse
import base64
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


RSS_FILE = os.path.join(tempfile.gettempdir(), "lumora-bench-rss-%d" % os.getpid())


def run_once(cmd, env=None, stdin_path=None):
    # Peak memory comes from /usr/bin/time, which forks the command itself:
    # a child forked from this Python process would count Python's pages.
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", RSS_FILE] + cmd, env=env, stdin=stdin,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    if proc.returncode != 0:
        sys.exit("bench: %s failed (%d): %s" % (" ".join(cmd[:3]), proc.returncode,
                                                 proc.stderr.decode(errors="replace").strip()))
    with open(RSS_FILE) as f:
        rss_kb = int(f.read().split()[-1])
    return elapsed, rss_kb / 1024.0


def measure(jobs, rounds):
    """jobs: list of (label, cmd, env, stdin). Returns {label: (median s, max MB)}."""
    times = {label: [] for label, *_ in jobs}
    peaks = {label: 0.0 for label, *_ in jobs}
    for label, cmd, env, stdin in jobs:  # warm the page cache once
        run_once(cmd, env, stdin)
    for _ in range(rounds):
        for label, cmd, env, stdin in jobs:
            t, rss = run_once(cmd, env, stdin)
            times[label].append(t)
            peaks[label] = max(peaks[label], rss)
    return {label: (statistics.median(times[label]), peaks[label]) for label in times}


def report(title, results, ours, goal, also_ours=()):
    print("\n== %s" % title)
    peers = {k: v for k, v in results.items() if k != ours and k not in also_ours}
    fastest = min(peers, key=lambda k: peers[k][0])
    for label, (t, rss) in sorted(results.items(), key=lambda kv: kv[1][0]):
        print("  %-40s %8.3f s  %7.1f MB peak" % (label, t, rss))
    ratio = results[ours][0] / results[fastest][0]
    print("  ours / fastest peer (%s): %.2f   goal: %s" % (fastest, ratio, goal))
    for other in also_ours:
        print("  %s / fastest peer: %.2f" % (other, results[other][0] / results[fastest][0]))
    return results[fastest][0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--invoke", required=True)
    ap.add_argument("--anchors", required=True)
    ap.add_argument("--inputs", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--steps", help="sheet_steps, to time the host's own work without lumora-invoke's JSON")
    a = ap.parse_args()

    work = tempfile.mkdtemp(prefix="lumora-bench-")
    try:
        # The host reads its print backend from its settings file; a no-op
        # `mspaint` first on PATH stands in for the paint program.
        cfg = os.path.join(work, "config")
        os.makedirs(os.path.join(cfg, "lumora-desktop"))
        with open(os.path.join(cfg, "lumora-desktop", "config.json"), "w") as f:
            json.dump({"printBackend": "shell"}, f)
        bindir = os.path.join(work, "bin")
        os.makedirs(bindir)
        with open(os.path.join(bindir, "mspaint"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(bindir, "mspaint"), 0o755)
        env = dict(os.environ, XDG_CONFIG_HOME=cfg, PATH=bindir + ":" + os.environ["PATH"], TMPDIR=work)

        photo = os.path.join(a.inputs, "photo24.jpg")
        # The page prints from the photo's path; the data URL form (the whole
        # photo as Base64 on standard input) is kept beside it for comparison.
        sheet = {"paperWidthIn": 8.27, "paperLengthIn": 11.69, "photoWidthCm": 3.5, "photoLengthCm": 4.5,
                 "copies": 20, "marginCm": 1, "borderIn": 0.5, "printer": "", "colorMode": "Greyscale"}
        path_args = json.dumps(dict(sheet, path=photo))
        # The page cuts a passport photo out of a landscape photo as the
        # centred 35:45 crop of its full height; that needs a quarter-scale
        # decode where the whole photo fits the cell at an eighth.
        crop_args = json.dumps(dict(sheet, path=photo, crop={"x": 1444, "y": 0, "width": 3111, "height": 4000}))
        args = os.path.join(work, "sheet.json")
        with open(photo, "rb") as f:
            url = "data:image/jpeg;base64," + base64.b64encode(f.read()).decode()
        with open(args, "w") as f:
            json.dump(dict(sheet, dataUrl=url), f)
        del url
        out = os.path.join(work, "peer.png")
        im = os.path.join(a.anchors, "sheet_im.sh")
        pil = os.path.join(a.anchors, "sheet_pil.py")
        vips = os.path.join(a.inputs, "bin", "sheet_vips")
        sheet_jobs = [
            ("ours: lumora-invoke print_sheet", [a.invoke, "print_sheet", path_args], env, None),
            ("ours, data URL on standard input", [a.invoke, "print_sheet", "-"], env, args),
            ("ours, passport crop (quarter scale)", [a.invoke, "print_sheet", crop_args], env, None),
            ("ImageMagick", ["sh", im, photo, out, "grey", "default", "exact"], None, None),
            ("ImageMagick, reduced decode", ["sh", im, photo, out, "grey", "default", "hint"], None, None),
            ("ImageMagick, reduced decode, level 1", ["sh", im, photo, out, "grey", "1", "hint"], None, None),
            ("Pillow", ["/usr/bin/python3", pil, photo, out, "--grey"], None, None),
            ("Pillow, draft", ["/usr/bin/python3", pil, photo, out, "--grey", "--draft"], None, None),
            ("Pillow, draft, level 1", ["/usr/bin/python3", pil, photo, out, "--grey", "--draft", "--level", "1"],
             None, None),
            ("libvips", [vips, photo, out, "grey", "default", "exact"], None, None),
            ("libvips, reduced decode", [vips, photo, out, "grey", "default", "thumb"], None, None),
            ("libvips, reduced decode, level 1", [vips, photo, out, "grey", "1", "thumb"], None, None),
        ]
        fastest = report("print_sheet from the photo's path: 24 MP JPEG -> A4, 20 copies, greyscale, PNG, "
                         "process start included", measure(sheet_jobs, a.rounds), sheet_jobs[0][0], "<= 0.35",
                         also_ours=(sheet_jobs[1][0], sheet_jobs[2][0]))
        if a.steps:
            # The same work inside one process, step by step, without the
            # command line's JSON reading: what the host itself spends.
            out = subprocess.run([a.steps, photo, str(a.rounds)], check=True, capture_output=True, text=True).stdout
            print("  host steps alone (sheet_steps, median of %d):" % a.rounds)
            total = 0.0
            for line in out.splitlines():
                print("    " + line)
                if line.startswith("total"):
                    total = float(line.split()[1]) / 1000
            if total:
                print("  host steps alone / fastest peer process: %.2f   goal: <= 0.30" % (total / fastest))

        tree = os.path.join(a.inputs, "tree")
        query = "diploma_1999_00"
        search_jobs = [
            ("ours: lumora-invoke search_images",
             [a.invoke, "search_images", json.dumps({"folder": tree, "query": query})], env, None),
            ("find", ["find", tree, "-type", "f", "-iname", "*%s*" % query, "(", "-iname", "*.jpg", "-o",
                      "-iname", "*.jpeg", "-o", "-iname", "*.png", ")"], None, None),
        ]
        report("search_images: 200,000 files, one match", measure(search_jobs, a.rounds), search_jobs[0][0],
               "<= 1.0")

        blob = os.path.join(a.inputs, "b64in.bin")
        url_jobs = [
            ("ours: lumora-invoke read_image_as_data_url",
             [a.invoke, "read_image_as_data_url", json.dumps({"path": blob})], env, None),
            ("base64 -w0", ["base64", "-w0", blob], None, None),
        ]
        report("read_image_as_data_url: 20 MiB", measure(url_jobs, a.rounds), url_jobs[0][0], "<= 1.5")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if os.path.exists(RSS_FILE):
            os.remove(RSS_FILE)


if __name__ == "__main__":
    main()
