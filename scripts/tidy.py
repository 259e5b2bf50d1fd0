#!/usr/bin/env python3
"""Runs clang-tidy over the tree's sources in a build's compile database, skipping a source
whose result is already known: clang-tidy is deterministic, so a source whose preprocessed
text (comments kept, for NOLINT), command, clang-tidy version and .clang-tidy are those of a
run found clean is clean. The keys of clean runs are kept in scripts/tidy-clean.txt (committed,
so that a clean clone has them) and in the build folder (this build's own runs)."""
import argparse
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("core", "panel", "presentation", "settings", "settings_bundle", "platform", "device", "tests", "bench")
RECORD = os.path.join(HERE, "scripts", "tidy-clean.txt")
VERSION = re.compile(r'-DMELODECK_VERSION="*([^"]+)"*$')


def sources(build):
    """(file, arguments, directory) of each source of the tree; a unity build's batch stands
    for each source it includes, with the batch's command."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    out = {}
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        files = [e["file"]]
        if "/Unity/unity_" in e["file"]:
            with open(e["file"]) as u:
                files = re.findall(r'^#include "(.+)"$', u.read(), re.M)
        for f in files:
            f = os.path.realpath(f)
            rel = os.path.relpath(f, HERE)
            if rel.split(os.sep)[0] in FOLDERS:
                cmd = [f if a == e["file"] else a for a in args]
                out.setdefault((f, tuple(cmd)), (f, cmd, e["directory"]))
    return sorted(out.values())


def without_output(args):
    cut = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c":
            cut.append(a)
    return cut


def key(source, salt):
    f, args, directory = source
    flags = without_output(args)
    pre = subprocess.run(["clang++", "-E", "-C", "-Wno-unknown-warning-option", *flags, "-o", "-"],
                         cwd=directory, capture_output=True)
    if pre.returncode != 0:
        return None  # let clang-tidy say what is wrong
    # The version named by `git describe` changes at every commit, and no check looks into it.
    version = next((m.group(1) for m in map(VERSION.match, flags) if m), None)
    text, out = " ".join(flags).replace(HERE, "@"), pre.stdout.replace(HERE.encode(), b"@")
    if version:
        text, out = text.replace(version, "@version"), out.replace(version.encode(), b"@version")
    h = hashlib.sha256(salt)
    h.update(text.encode())
    h.update(out)
    return h.hexdigest()


def read_keys(path):
    try:
        with open(path) as f:
            return {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
    except FileNotFoundError:
        return set()


def tidy(source, database):
    f = source[0]
    r = subprocess.run(["clang-tidy", "-p", database, "--quiet", f], capture_output=True, text=True)
    found = [line for line in (r.stdout + r.stderr).splitlines()
             if re.search(r"(error|warning): ", line) and "warnings generated" not in line]
    return r.returncode == 0 and not found, found or (r.stdout + r.stderr).splitlines()[-20:]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build", nargs="?", default=os.path.join(HERE, "build-asan"))
    p.add_argument("--all", action="store_true", help="check every source, known or not")
    p.add_argument("--record", action="store_true",
                   help="after a clean run, write every source's key into scripts/tidy-clean.txt")
    p.add_argument("-j", type=int, default=len(os.sched_getaffinity(0)))
    a = p.parse_args()
    build = os.path.abspath(a.build)
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        sys.exit(f"check-tidy: no compile database in {build}")
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    with open(os.path.join(HERE, ".clang-tidy"), "rb") as f:
        salt = version + f.read()

    srcs = sources(build)
    with ThreadPoolExecutor(a.j) as pool:
        keys = list(pool.map(lambda s: key(s, salt), srcs))
    local = os.path.join(build, "tidy-clean.txt")
    known = set() if a.all else read_keys(RECORD) | read_keys(local)
    todo = [(s, k) for s, k in zip(srcs, keys) if k is None or k not in known]
    print(f"check-tidy: {len(srcs)} sources, {len(srcs) - len(todo)} known clean, {len(todo)} to check",
          flush=True)

    failed = []
    with tempfile.TemporaryDirectory() as db:
        with open(os.path.join(db, "compile_commands.json"), "w") as f:
            json.dump([{"file": s[0], "arguments": s[1], "directory": s[2]} for s, _ in todo], f)
        with ThreadPoolExecutor(a.j) as pool, open(local, "a") as out:
            for (s, k), (clean, found) in zip(todo, pool.map(lambda t: tidy(t[0], db), todo)):
                if clean and k:
                    out.write(f"{k} {os.path.relpath(s[0], HERE)}\n")
                    out.flush()
                elif not clean:
                    failed.append(s[0])
                    print("\n".join(found), file=sys.stderr)
    if failed:
        sys.exit(f"check-tidy: {len(failed)} sources are not clean, see above")
    if a.record:
        with open(RECORD, "w") as f:
            f.write("# Keys of sources clang-tidy found clean (scripts/tidy.py --record); one per line.\n")
            for s, k in sorted(zip(srcs, keys), key=lambda t: os.path.relpath(t[0][0], HERE)):
                if k:
                    f.write(f"{k} {os.path.relpath(s[0], HERE)}\n")
    print("check-tidy: clean")


main()
