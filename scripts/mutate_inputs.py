#!/usr/bin/env python3
"""Runs the crystal-data job on mutated copies of the shared structures' crystal input files.

    scripts/mutate_inputs.py [--bin DIR] [--runs N] [--jobs J] [--seed S] [--timeout T] [--keep DIR]

Each run copies one structure's files into a fresh directory under the compound code, mutates one
of them (the CIF, the SHELX file or the crystal input CRYSIN written by a first clean run), and
runs `tormex CODE CRYSDA` there with no console input (only the space-group symbol for a
SHELX file, which has none). Use the sanitizer build (the test
build, build-test/bin, is built with AddressSanitizer, UndefinedBehaviorSanitizer and index
checks). A run fails the check when

  - a sanitizer or an index check reports (a line of AddressSanitizer, "runtime error:", or an
    internal error of the program),
  - it does not end within the time limit (a hang),
  - an input file is changed: the CIF, the SHELX file and the reflection file always; CRYSIN
    whenever it was not replaced by a complete new crystal-data run (a run with status 0),
  - it exits with status 0 without a crystal-data file `crysda`,
  - the crystal-data file holds asterisks, "NaN" or "Inf".

The held-out structures of the shared data are never used. The failing cases are kept under
--keep (default: mutation-failures in the current directory) with the mutated files, the console
output and a line saying why; the summary gives the counts by input kind and outcome. The exit
status is 1 when any run failed the check.
"""
import argparse
import hashlib
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHARED = ROOT.parent / "shared" / "data"

# (code, folder, files: {kind: source file}); kinds: cif, res, hkl. The held-out folder is not here.
STRUCTURES = [
    ("gaal", "gaal-p21c", {"cif": "p21c.cif", "res": "p21c.res"}),
    ("ntd51a", "ntd51a-p21c", {"cif": "DK_NTD51a-final.cif", "res": "p21c.res"}),
    ("ntd106", "ntd106c-p-1", {"cif": "P-1.cif"}),
    ("ccdc", "ccdc1979688-p21212", {"cif": "1979688.cif"}),
    ("p31c", "p31c", {"cif": "p31c.cif"}),
    ("i43d", "i-43d", {"cif": "I-43d.cif"}),
    ("rm3c", "cod2240189-r-3c", {"cif": "2240189.cif", "res": "2240189.res"}),
]

# A SHELX file carries the operators but no symbol: the symbol is the one console answer of a run
# from it, so that the run goes on to read the rest of the file.
SYMBOL_ANSWER = {"gaal": b"P 21/C\n", "ntd51a": b"P 21/C\n", "rm3c": b"R -3 C\n"}

SANITIZER = re.compile(rb"AddressSanitizer|LeakSanitizer|runtime error:|internal error|Internal error", re.I)
NUMBER = re.compile(rb"(?<![A-Za-z_])[-+]?\d+(?:\.\d*)?(?:\(\d+\))?")

REPLACEMENTS = [b"", b"x", b"1.2.3", b"-1", b"0", b"0.0", b"1e38", b"-1e38", b"99999999999", b"NaN",
                b"inf", b"?", b".", b"'", b";", b"#", b"\t", b"1,5", b"12a", b"O", b"l2", b"1e-40",
                b"2147483648", b"-2147483649", b"1E", b"+", b"--1", b"999999"]


def sha(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


# ---- Mutations: each takes the bytes of a file and a random generator and gives new bytes. ----

def lines_of(data):
    return data.split(b"\n")


def m_number(data, rng):
    spans = [m.span() for m in NUMBER.finditer(data)]
    if not spans:
        return m_byte(data, rng)
    for _ in range(rng.randint(1, 3)):
        a, b = rng.choice(spans)
        data = data[:a] + rng.choice(REPLACEMENTS) + data[b:]
        spans = [m.span() for m in NUMBER.finditer(data)] or [(0, 0)]
    return data


def m_digit_to_letter(data, rng):
    spans = [m.span() for m in NUMBER.finditer(data)]
    if not spans:
        return m_byte(data, rng)
    a, b = rng.choice(spans)
    i = rng.randrange(a, b)
    return data[:i] + bytes([rng.choice(b"lOoSxZ")]) + data[i + 1:]


def m_byte(data, rng):
    if not data:
        return bytes([rng.randrange(256)])
    i = rng.randrange(len(data))
    return data[:i] + bytes([rng.randrange(256)]) + data[i + 1:]


def m_delete_lines(data, rng):
    ls = lines_of(data)
    if len(ls) < 2:
        return b""
    i = rng.randrange(len(ls))
    n = rng.choice([1, 1, 1, 2, 5, 20])
    return b"\n".join(ls[:i] + ls[i + n:])


def m_duplicate_line(data, rng):
    ls = lines_of(data)
    i = rng.randrange(len(ls))
    return b"\n".join(ls[:i] + [ls[i]] * rng.choice([2, 3, 50]) + ls[i + 1:])


def m_swap_lines(data, rng):
    ls = lines_of(data)
    if len(ls) < 2:
        return data
    i, j = rng.randrange(len(ls)), rng.randrange(len(ls))
    ls[i], ls[j] = ls[j], ls[i]
    return b"\n".join(ls)


def m_truncate(data, rng):
    return data[:rng.randrange(len(data) + 1)]


def m_nul(data, rng):
    i = rng.randrange(len(data) + 1)
    return data[:i] + b"\0" + data[i:]


def m_crlf(data, rng):
    return data.replace(b"\n", rng.choice([b"\r\n", b"\r\r\n", b"\r"]))


def m_bom(data, rng):
    return rng.choice([b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff"]) + data


def m_no_final_newline(data, rng):
    return data.rstrip(b"\n")


def m_long_line(data, rng):
    ls = lines_of(data)
    i = rng.randrange(len(ls))
    ls[i] = ls[i] + b" " * rng.choice([10, 80, 300]) + rng.choice([b"", b"1.0", b"x" * 500])
    return b"\n".join(ls)


def m_blank_out(data, rng):
    ls = lines_of(data)
    i = rng.randrange(len(ls))
    ls[i] = b" " * len(ls[i])
    return b"\n".join(ls)


def m_case(data, rng):
    ls = lines_of(data)
    i = rng.randrange(len(ls))
    ls[i] = ls[i].lower() if rng.random() < 0.5 else ls[i].upper()
    return b"\n".join(ls)


def m_empty(data, rng):
    return rng.choice([b"", b"\n", b" \n\n", b"data_\n"])


def m_keyword_only(data, rng):
    ls = lines_of(data)
    i = rng.randrange(len(ls))
    ls[i] = ls[i].split(b" ")[0]
    return b"\n".join(ls)


MUTATIONS = [m_number, m_number, m_number, m_digit_to_letter, m_digit_to_letter, m_byte, m_byte,
             m_delete_lines, m_duplicate_line, m_swap_lines, m_truncate, m_nul, m_crlf, m_bom,
             m_no_final_newline, m_long_line, m_blank_out, m_case, m_empty, m_keyword_only]


def mutate(data, rng):
    names = []
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        m = rng.choice(MUTATIONS)
        data = m(data, rng)
        names.append(m.__name__[2:])
    return data, "+".join(names)


# ---- Runs ----

def run_tormex(bindir, cwd, code, timeout, answers=None):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    start = time.monotonic()
    try:
        p = subprocess.run([str(bindir / "tormex"), code, "CRYSDA"], cwd=cwd, input=answers or b"",
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, env=env)
        return p.returncode, p.stdout, time.monotonic() - start
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", time.monotonic() - start


def prepare_seeds(bindir, root, timeout):
    """One directory per structure and source kind with the files a first run starts from; a clean
    first run from the CIF writes the CRYSIN seed."""
    seeds = []
    for code, folder, files in STRUCTURES:
        for kind in ("cif", "res"):
            if kind not in files:
                continue
            src = SHARED / folder / files[kind]
            if not src.is_file():
                sys.exit(f"missing shared input: {src}")
            d = root / "seeds" / f"{code}-{kind}"
            d.mkdir(parents=True)
            shutil.copyfile(src, d / f"{code}.{kind}")
            seeds.append((code, kind, d, f"{code}.{kind}"))
        d = root / "seeds" / f"{code}-crysin"
        d.mkdir(parents=True)
        shutil.copyfile(SHARED / folder / files["cif"], d / f"{code}.cif")
        status, out, _ = run_tormex(bindir, d, code, timeout)
        if status != 0 or not (d / "crysin").is_file():
            sys.exit(f"the clean run of {code} did not write crysin (status {status}):\n{out.decode(errors='replace')}")
        for f in list(d.iterdir()):
            if f.name not in ("crysin", f"{code}.cif"):
                f.unlink()
        # Only the crystal input stays: the CIF would be read again where CRYSIN is damaged.
        (d / f"{code}.cif").unlink()
        seeds.append((code, "crysin", d, "crysin"))
    return seeds


def one_run(task):
    index, seed, bindir, root, timeout, keep = task
    code, kind, seed_dir, target = seed
    # a string seed is reproducible across processes: the same --seed gives the same runs
    rng = random.Random(f"{SEED}-{index}-{code}-{kind}")
    work = root / "runs" / f"{index:05d}"
    shutil.copytree(seed_dir, work)
    data, how = mutate((work / target).read_bytes(), rng)
    (work / target).write_bytes(data)
    inputs = {p.name: sha(p) for p in work.iterdir() if p.is_file()}
    answers = SYMBOL_ANSWER[code] if kind == "res" else None
    status, out, seconds = run_tormex(bindir, work, code, timeout, answers)
    problems = []
    if status is None:
        problems.append(f"no end within {timeout} s")
    if SANITIZER.search(out):
        problems.append("sanitizer or index-check report")
    for name, digest in inputs.items():
        p = work / name
        replaced_by_new_run = name == "crysin" and status == 0
        if replaced_by_new_run:
            continue
        if not p.is_file():
            problems.append(f"input {name} removed")
        elif sha(p) != digest:
            problems.append(f"input {name} changed")
    crysda = work / "crysda"
    if status == 0 and not crysda.is_file():
        problems.append("status 0 without crysda")
    if crysda.is_file():
        # the unit "cm**-1" of the absorption line is text, not a field that overflowed
        text = crysda.read_bytes().replace(b"cm**-1", b"")
        if re.search(rb"\*\*|\bnan\b|\binf\b", text, re.I):
            problems.append("asterisks, NaN or Inf in crysda")
    outcome = "hang" if status is None else ("ok" if status == 0 else f"status {status}")
    if problems:
        dest = keep / f"{index:05d}-{code}-{kind}"
        shutil.rmtree(dest, ignore_errors=True)
        shutil.copytree(seed_dir, dest / "original")
        (dest / target).parent.mkdir(parents=True, exist_ok=True)
        (dest / target).write_bytes(data)
        (dest / "console.txt").write_bytes(out)
        for name in ("crysda", "crysin", "lis1", "lis2"):
            if (work / name).is_file() and not (dest / name).exists():
                shutil.copyfile(work / name, dest / name)
        (dest / "why.txt").write_text(f"{how}\n" + "\n".join(problems) + "\n")
    shutil.rmtree(work, ignore_errors=True)
    return code, kind, how, outcome, problems, seconds


SEED = 0


def main():
    global SEED
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", default=str(ROOT / "build-test" / "bin"), help="folder of the tormex command")
    ap.add_argument("--runs", type=int, default=2000)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--keep", default="mutation-failures")
    args = ap.parse_args()
    SEED = args.seed
    bindir = Path(args.bin).resolve()
    if not (bindir / "tormex").is_file():
        sys.exit(f"no tormex command in {bindir}: build first (see README)")
    if not SHARED.is_dir():
        sys.exit(f"the shared data folder is missing: {SHARED}")
    keep = Path(args.keep).resolve()
    keep.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tormex-mutations-") as tmp:
        root = Path(tmp)
        seeds = prepare_seeds(bindir, root, args.timeout)
        rng = random.Random(args.seed)
        tasks = [(i + 1, rng.choice(seeds), bindir, root, args.timeout, keep) for i in range(args.runs)]
        counts = {}
        failures = []
        done = 0
        started = time.monotonic()
        with multiprocessing.Pool(args.jobs, initializer=_set_seed, initargs=(args.seed,)) as pool:
            for code, kind, how, outcome, problems, seconds in pool.imap_unordered(one_run, tasks):
                done += 1
                key = (kind, outcome)
                counts[key] = counts.get(key, 0) + 1
                if problems:
                    failures.append((code, kind, how, problems))
                if done % 200 == 0:
                    print(f"{done} runs, {len(failures)} failing the check, {time.monotonic() - started:.0f} s",
                          flush=True)
    print(f"\n{args.runs} runs of {bindir / 'tormex'} (seed {args.seed}, {args.jobs} jobs)")
    print(f"{'input':8} {'outcome':10} {'runs':>6}")
    for (kind, outcome), n in sorted(counts.items()):
        print(f"{kind:8} {outcome:10} {n:6}")
    if failures:
        print(f"\n{len(failures)} runs failed the check (kept in {keep}):")
        for code, kind, how, problems in failures[:50]:
            print(f"  {code} {kind} [{how}]: {'; '.join(problems)}")
        return 1
    print("\nno sanitizer report, no hang, no input changed, no status 0 without crysda")
    return 0


def _set_seed(s):
    global SEED
    SEED = s


if __name__ == "__main__":
    sys.exit(main())
