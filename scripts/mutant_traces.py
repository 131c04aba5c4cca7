#!/usr/bin/env python3
"""Damaged copies of every real ABIF and SCF file, converted with Swaptrel.

Each mutant changes one directory entry field of an ABIF file or one header word of an SCF
file (a count or offset one off, an offset past the end, a flipped bit, a sample size or
version the format does not know), or cuts the file short. Every mutant is converted to SCF
and FASTA under the original's name, and its output compared with the original's. A silent
data change is a mutant that converts (exit 0) to other data than the original with no
warning or error line beyond the original's own, on standard error or in Swaptrel.Log.

    python3 scripts/mutant_traces.py SWAPTREL [TESTDATA [SEED]]

Prints one line per silent change and a summary; exit 1 when there is any silent change
or crash (exit code above 4), 2 on a usage error.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

ABIF_USED = {b"PBAS", b"PLOC", b"PCON", b"DATA", b"FWO_"}


def real_files(testdata):
    found = []
    for root, dirs, files in os.walk(testdata):
        dirs[:] = sorted(d for d in dirs if d != "oracle")
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                magic = f.read(4)
            if magic == b"ABIF":
                found.append(("abif", path))
            elif magic.lower() == b".scf":
                found.append(("scf", path))
    return found


def put32(data, pos, value):
    data[pos:pos + 4] = struct.pack(">I", value & 0xFFFFFFFF)


def get32(data, pos):
    return struct.unpack(">I", bytes(data[pos:pos + 4]))[0]


def abif_mutants(data, rng):
    """(label, bytes) for one ABIF file."""
    out = []
    dir_count = get32(data, 18)
    dir_offset = get32(data, 26)
    # Header words of the main entry: the directory's count and offset.
    for label, pos in (("dircount", 18), ("dirsize", 22), ("diroffset", 26)):
        v = get32(data, pos)
        for nv in (v + 1, v - 1, v ^ (1 << rng.randrange(32))):
            m = bytearray(data)
            put32(m, pos, nv)
            out.append((f"{label}={nv & 0xFFFFFFFF:#x}", m))
    entries = []
    for i in range(dir_count):
        at = dir_offset + 28 * i
        if at + 28 > len(data):
            break
        entries.append((at, bytes(data[at:at + 4]), get32(data, at + 4)))
    used = [e for e in entries if e[1] in ABIF_USED]
    others = [e for e in entries if e[1] not in ABIF_USED]
    for at, name, number in used + rng.sample(others, min(len(others), 6)):
        tag = f"{name.decode('latin-1')}{number}"
        count, size, offset = get32(data, at + 12), get32(data, at + 16), get32(data, at + 20)
        trials = [
            ("count+1", at + 12, count + 1), ("count-1", at + 12, count - 1),
            ("count^bit", at + 12, count ^ (1 << rng.randrange(16))),
            ("size+2", at + 16, size + 2),
            ("offset=0xFFFFFFFC", at + 20, 0xFFFFFFFC), ("offset+1", at + 20, offset + 1),
            ("offset-2", at + 20, offset - 2), ("offset^bit", at + 20, offset ^ (1 << rng.randrange(20))),
            ("number^1", at + 4, number ^ 1), ("number^4", at + 4, number ^ 4),
        ]
        for label, pos, nv in trials:
            m = bytearray(data)
            put32(m, pos, nv)
            out.append((f"{tag}:{label}", m))
        m = bytearray(data)
        m[at + rng.randrange(4)] ^= 1 << rng.randrange(8)
        out.append((f"{tag}:name^bit", m))
        m = bytearray(data)
        m[at + 8 + rng.randrange(4)] ^= 1 << rng.randrange(8)
        out.append((f"{tag}:type^bit", m))
    return out


def scf_mutants(data, rng):
    out = []
    words = ["samples", "samples_offset", "bases", "clip_left", "clip_right", "bases_offset",
             "comments_size", "comments_offset", None, "sample_size", "code_set", "private_size",
             "private_offset"]
    for k, name in enumerate(words):
        if name is None:
            continue
        pos = 4 + 4 * k
        v = get32(data, pos)
        for nv in (v + 1, v - 1, v ^ (1 << rng.randrange(24)), 0):
            m = bytearray(data)
            put32(m, pos, nv)
            out.append((f"{name}={nv & 0xFFFFFFFF:#x}", m))
    for nv in (3, 7):
        m = bytearray(data)
        put32(m, 40, nv)
        out.append((f"sample_size={nv}", m))
    # Not "3.10": a version the format defines, under which the file reads as it says.
    for version in (b"9.99", b"3.05", b"3.20", b"4.00"):
        m = bytearray(data)
        m[36:40] = version
        out.append((f"version={version.decode()}", m))
    return out


def cut_mutants(data, rng):
    out = []
    for keep in sorted({len(data) - 1, len(data) - 2, len(data) - 100, len(data) // 2,
                        rng.randrange(128, len(data))}):
        if keep > 0:
            out.append((f"cut={keep}", bytearray(data[:keep])))
    return out


def convert(swaptrel, path, folder, fmt):
    out = os.path.join(folder, "out-" + fmt)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    p = subprocess.run([swaptrel, "--InputFile=" + path, "--OutputFolder=" + out, "--OutputFormat=" + fmt,
                        "--enable-WriteLog"], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    data = None
    log = ""
    for name in os.listdir(out):
        full = os.path.join(out, name)
        if name == "Swaptrel.Log":
            log = open(full, "rb").read().decode("utf-8", "replace")
        else:
            data = open(full, "rb").read()
    return p.returncode, data, p.stderr.decode("utf-8", "replace"), log


def lines(text):
    return {line.strip() for line in text.replace("\r", "\n").split("\n") if line.strip()}


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    swaptrel = os.path.abspath(sys.argv[1])
    testdata = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "../../shared/testdata")
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 32)
    counts = {"mutants": 0, "refused": 0, "warned": 0, "unchanged": 0, "silent": 0, "crashed": 0}
    work = tempfile.mkdtemp()
    try:
        for kind, source in real_files(testdata):
            data = open(source, "rb").read()
            name = os.path.basename(source)
            if kind == "abif" and not name.lower().endswith((".ab1", ".abi", ".fsa", ".ab")):
                name += ".ab1"
            folder = os.path.join(work, "case")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            originals = {fmt: convert(swaptrel, path, folder, fmt) for fmt in ("SCF", "FASTA")}
            if originals["SCF"][0] != 0:
                continue  # the original itself is refused: nothing to change silently
            mutants = (abif_mutants(data, rng) if kind == "abif" else scf_mutants(data, rng)) + cut_mutants(data, rng)
            for label, mutant in mutants:
                counts["mutants"] += 1
                with open(path, "wb") as f:
                    f.write(mutant)
                outcome = "unchanged"
                for fmt in ("SCF", "FASTA"):
                    code, out, err, log = convert(swaptrel, path, folder, fmt)
                    o_code, o_out, o_err, o_log = originals[fmt]
                    if code > 4 or code < 0:
                        outcome = "crashed"
                        print(f"CRASH {source} {label} {fmt}: exit {code}\n{err}")
                        break
                    if code != 0:
                        outcome = "refused" if outcome == "unchanged" else outcome
                        continue
                    new_err = lines(err) - lines(o_err)
                    new_log = lines(log) - lines(o_log)
                    if out != o_out:
                        if not new_err or not new_log:
                            outcome = "silent"
                            print(f"SILENT {source} {label} {fmt}: stderr {sorted(new_err)} log {sorted(new_log)}")
                            break
                        if outcome != "refused":
                            outcome = "warned"
                    elif new_err and outcome == "unchanged":
                        outcome = "warned"
                counts[outcome] += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(" ".join(f"{k} {v}" for k, v in counts.items()))
    return 1 if counts["silent"] or counts["crashed"] else 0


if __name__ == "__main__":
    sys.exit(main())
