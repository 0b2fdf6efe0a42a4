#!/usr/bin/env python3
"""Runs TORMEX jobs on mutated copies of the user's input files of the shared structures.

    scripts/mutate_inputs.py [--bin DIR] [--runs N] [--kinds K,K..] [--jobs J] [--seed S]
                             [--timeout T] [--keep DIR] [--data DIR]

Each run copies one structure's files into a fresh directory under the compound code, mutates one
of them and runs the job that reads it, with no console input beyond the fixed answers a job
needs. The kinds of input (--kinds, default all):

  cif, res, crysin  the crystal input (a CIF, a SHELX file, or CRYSIN written by a first clean
                    run): `tormex CODE CRYSDA` (the one answer for a SHELX file is its symbol);
  atoms             the atom file `atoms` of a partial model (the example compound's, or every
                    third non-H atom of a shared structure's SHELX model through X2AT), beside
                    CRYSIN and the reflection file: `tormex CODE VOZO`, the Fourier recycling;
  hkl               the reflection file CODE.hkl beside CRYSIN and that partial model:
                    `tormex CODE CRYSDA`, then `tormex CODE FCALC` (answers Y, Y, N), which merges
                    the reflections and computes structure factors and R; besides the mutations of
                    every kind, a Miller index that is no integer (" 0.5" in an index field);
  refln             the reflections as the _refln loop of a CIF (a shared structure's CIF with its
                    reflection file appended as a loop), beside CRYSIN and a partial model:
                    `tormex CODE FCALC`; besides the mutations of every kind, a Miller index that
                    is no integer in a row of the loop;
  ins               the atom records of a SHELX instruction file CODE.ins (a shared structure's
                    refined model) beside CRYSIN: `tormex CODE ZEBO X2AT`, which writes ATOMS;
  atmod             the search-model file atmod (the library's benzene) beside the example's
                    crystal data and reflections: `tormex CU3182 ORIENT`, the orientation search
                    and the solution it leads to;
  atold             the back-up file atold holding the ranked group of heavy-atom sets of
                    ntd51a (four sets of one Si) beside its crystal data and reflections:
                    `tormex NTD51 ATSETS '#2'`, which expands the second set;
  atsets            the same files unchanged, with the job words varied instead: ATSETS or NEXT
                    with a set word that may be no set number in range ('#9', '#0', 'foo', ...);
  orflex            the console answers of the flexible-model dialog (the library's biphenyl, a
                    two-bond diphenyl-ether skeleton; given or computed steps): `tormex TEST
                    ORFLEX`, which writes the conformers to atflex;
  answers           endless console answers: a job that asks questions (ATMOD, ORFLEX, the start
                    dialog, FCALC, ZEBO, CRYSDA from a SHELX file without a symbol) fed, after a
                    few good answers or none, one line repeated without end ("y", an empty line,
                    H, R, a word, a number, ...), NUL bytes, a character without a line end, or
                    random bytes, for as long as it reads;
  cycles            console answers in a cycle without end: the jobs of the answers kind fed,
                    after their good answers or none, two or three lines in turn for as long as
                    they read (a line the question refuses and one it takes, editor commands that
                    are all taken: an empty line and X 10, foo and H, V, S and Y 10, ...);
  twojobs           two jobs in one folder: a job (VOZO, FCALC, CRYSDA) started, and after a
                    random delay a second one (CRYSDA, VOZO, FCALC, ATMOD, ZEBO) in the same
                    folder while it may still run;
  hardlink          second names: a hard link under one of the program's file names (qmlock,
                    qmjob, qmlog, the listings, crysda, atold, atoldx, the work files, ...) to a
                    user's file (crysin, atoms, the reflection file, or a file outside the
                    folder), then CRYSDA, VOZO or FCALC; or a folder whose job was killed after a
                    random delay, copied with cp -al (every file a second name of the first
                    folder's), and a job run in the copy.

The atom files (atoms, atmod, atold) also meet a decimal comma for the point of a number in an
ATOM or BIJ record.

Use the sanitizer build (the test build, build-test/bin, is built with AddressSanitizer,
UndefinedBehaviorSanitizer and index checks). A run fails the check when

  - a sanitizer or an index check reports (a line of AddressSanitizer, "runtime error:", or an
    internal error of the program),
  - it does not end within the time limit (a hang),
  - an input file is changed: the CIF, the SHELX files and the reflection file always; CRYSIN
    whenever it was not replaced by a complete new crystal-data run (a run with status 0), or, in
    the atoms and hkl runs, by the HKLF record the reflection reader keeps in it; the atom file of
    a VOZO run may become the new model, but must stay an atom file,
  - it exits with status 0 after an error stop, or without its work: a crystal-data run without a
    crystal-data file `crysda`, a FCALC run without its R, an X2AT or VOZO run without ATOMS,
  - a file it leaves (any but the listings and the error-stop file, which quote the input) holds
    asterisks, "NaN" or "Inf", or it ends with status 0 and "NaN" on the console,
  - it exits with status 0 although the mutation put something that is no number among the
    numbers of an ATOM or BIJ record (of atoms, of every model of atmod, of the chosen set of
    atold; a lone sign, a name run into its first number or a comma between digits counts too), a
    SHELX atom record or a reflection record (garbage taken; a Miller index with a fraction, in a
    SHELX record or a CIF loop, too),
  - an ATSETS or NEXT job exits with status 0 on a set word that is no set number of the group
    (#1 to #4), or leaves the ranked group in no atold where the next ATSETS finds it,
  - an ORFLEX run writes more models than its limit (10 000), or exits with status 0 without a
    model in atflex,
  - fed endless answers, it is still reading when 64 MB of them are written (a question asked
    for ever), or its listings lis1 and lis2 hold more than 4 MB,
  - of two jobs in one folder, one that overlaps the other is not refused at once with
    "another job runs in this folder" and status 1, or either ends other than it ends alone
    (status, or a message that blames the files: no qmsyst file, an unconnected unit, STOP),
  - a file that a hard link under a program's name shares is changed (its data, read through a
    third name outside the folder), or a file of the first folder changes while a job runs in
    its cp -al copy.

The held-out structures of the shared data are never used. The failing cases are kept under
--keep (default: mutation-failures in the current directory) with the seed files (original/), the
mutated file, the files the run left (left/), the console output and a line saying why; the
summary gives the counts by input kind and outcome, and the failing runs by reason. The exit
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
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The shared data beside the checkout, or beside the folder of worktrees that holds it (--data).
SHARED = next((p for p in (ROOT.parent / "shared" / "data", ROOT.parent.parent / "shared" / "data") if p.is_dir()),
              ROOT.parent / "shared" / "data")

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

# Partial models for the atom-file and reflection-file runs: the example compound ships one; a
# shared structure's comes from its SHELX model (every third non-H atom), read by X2AT.
EXAMPLE = ROOT / "examples" / "cu3182"
MODEL_STRUCTURES = [("rm3c", "cod2240189-r-3c", "2240189.res", "2240189.hkl"),
                    ("ntd51a", "ntd51a-p21c", "p21c.res", "P21c.hkl")]
# SHELX instruction files for the X2AT runs: the refined models.
INS_STRUCTURES = [("gaal", "gaal-p21c", "p21c.res"), ("ntd51a", "ntd51a-p21c", "p21c.res"),
                  ("rm3c", "cod2240189-r-3c", "2240189.res")]
FCALC_ANSWERS = b"Y\nY\nN\n"

# The orientation search on the example compound with the library's benzene as the search model.
ORIENT_CODE = "cu3182"
ORIENT_MODEL = "BENZEN"
# The set expansion on ntd51a: the ranked group of heavy-atom sets that the heavy-atom job writes
# for it (four sets of one Si), as tests/supervisor/set_expansion_end_to_end_test.cpp holds it.
ATSETS_CODE = "ntd51a"
ATSETS_STRUCTURE = ("ntd51a-p21c", "p21c.res", "P21c.hkl")
ATSETS_SETS = 4
SET_WORDS = ["#1", "#2", "#3", "#4", "#5", "#6", "#9", "#0", "#-1", "#", "#10", "#2#", "2", "foo", "NEXT",
             "HOLVA", "#1.5", "##2", "", "", "#2", "#3"]
# The flexible-model dialog: the model file and the answers of a run that succeeds.
ORFLEX_SEEDS = [
    ("biphen-given", "BIPHEN", b"Y\nC1\nC7\nY\nN\n30\n0\nQ\n"),
    ("biphen-computed", "BIPHEN", b"Y\nC1\nC7\nY\nY\nY\n0\nQ\n"),
    ("ether-two-bonds", "ether", b"Y\nC1\nO7\nY\nN\n60\n0\nO7\nC8\nY\nN\n60\n0\nQ\n"),
]
ORFLEX_LIMIT = 10000
LIBRARY = ROOT / "share" / "tormex" / "orbase"

# A SHELX file carries the operators but no symbol: the symbol is the one console answer of a run
# from it, so that the run goes on to read the rest of the file.
SYMBOL_ANSWER = {"gaal": b"P 21/C\n", "ntd51a": b"P 21/C\n", "rm3c": b"R -3 C\n"}

# Endless answers: the jobs that ask (command words, the files of the seed folder beside crysin,
# good answers that may come first), the lines repeated without end, and how much of them is
# written before a run still reading counts as asking for ever.
ANSWER_JOBS = [
    ("atmod", ["cu3182", "ATMOD"], [b"", b"S\nBENZEN\n", b"T\n", b"S\nBENZEN\nE\n"]),
    ("orflex", ["cu3182", "ORFLEX"], [b"", b"Y\n", b"Y\nC1\nC2\n"]),
    ("start", [], [b"", b"cu3182\n", b"H\n"]),
    ("fcalc", ["cu3182", "FCALC"], [b"", b"Y\n", b"Y\nY\n"]),
    ("zebo", ["cu3182", "ZEBO"], [b""]),
    ("crysda", ["gaal", "CRYSDA"], [b""]),
]
ANSWER_LINES = [b"y", b"", b" ", b"H", b"R", b"N", b"Y", b"x", b"1", b"0 0 0", b"C1 0.1 0.2 0.3", b"S", b"A C1 C",
                b"D C99", b"\r", b"\xff\xfe", b"Q Q", b"-1"]
ANSWER_CAP = 64 * 1024 * 1024
LISTING_CAP = 4 * 1024 * 1024
# Lines that answers in a cycle are drawn from: refused and taken answers of the dialogs, and the
# commands of the fragment editor (every one taken).
CYCLE_LINES = [b"", b"y", b"Y", b"N", b"n", b"H", b"h", b" H", b"R", b"Q", b"x", b"foo", b"1", b"0 0 0", b"S", b"s",
               b" S", b"U", b"V", b"E", b"X 10", b"Y 10", b"Z 30", b"G C1", b"A C1 C", b"D C6", b"R C1 N",
               b"F C1 C2 6", b"BENZEN", b"C1 0.1 0.2 0.3", b"C1", b"C2", b"T"]
# The cycles of the issue that found them, drawn besides random ones.
KNOWN_CYCLES = [[b"", b"X 10"], [b"foo", b"H"], [b"V", b"S", b"Y 10"], [b"S", b"Y 10"], [b"E", b"N"], [b"H", b"x"],
                [b"H", b"h"]]

# Two jobs in one folder (the example compound with its partial model): the first, the second,
# and the answers each needs to end normally alone.
FIRST_JOBS = [["VOZO"], ["FCALC"], ["CRYSDA"]]
SECOND_JOBS = [["CRYSDA"], ["VOZO"], ["FCALC"], ["ATMOD"], ["ZEBO"]]
JOB_ANSWERS = {"FCALC": FCALC_ANSWERS, "ATMOD": b"S\nBENZEN\nE\nY\n", "ZEBO": b"Q\n"}
REFUSED = b"another job runs in this folder"

# Second names: the program's file names a hard link is planted under, the user's files it may
# share, and the jobs run then.
PROGRAM_NAMES = ["qmlock", "qmjob", "qmlog", "qmsyst", "qmstop", "lis1", "lis2", "lis3", "lis4", "lis5", "lis1x",
                 "lis2x", "crysda", "conda", "atold", "atoldx", "attem", "atres", "atpatx", "binfc", "binfft",
                 "binbig", "fmap", "cu3182.res", "cu3182.spf", "schakl", "mercur"]
LINKED_FILES = ["crysin", "atoms", "cu3182.hkl", "outside"]
LINK_JOBS = [["CRYSDA"], ["CRYSDA", "VOZO"], ["CRYSDA", "FCALC"]]
BLAMED_FILES = re.compile(rb"No qmsyst file|unconnected unit|STOP \d+|runtime error|Internal error")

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


# A Miller index that is no integer.
FRACTIONS = [b"0.5", b"7.9", b"1.1", b"-2.5", b"0.25", b"12.5", b"-.5", b"3.3"]


def m_fraction_index(data, rng):
    """A SHELX reflection record (3I4, 2F8) with a fraction in one of its index fields."""
    ls = lines_of(data)
    rows = [i for i, line in enumerate(ls) if re.match(rb"^[ +-]*\d+ *[ +-]*\d+ *[ +-]*\d+ ", line[:13]) and
            len(line) >= 12]
    if not rows:
        return m_byte(data, rng)
    i = rng.choice(rows[:2000])
    f = rng.randrange(3)
    ls[i] = ls[i][:4 * f] + rng.choice(FRACTIONS).rjust(4) + ls[i][4 * f + 4:]
    return b"\n".join(ls)


def m_fraction_index_cif(data, rng):
    """A row of the _refln loop of a CIF with a fraction for its h, k or l (the first three
    items of the loop's rows, as refln_cif writes them)."""
    ls = lines_of(data)
    start = max((i for i, line in enumerate(ls) if line.startswith(b"_refln_")), default=None)
    if start is None:
        return m_byte(data, rng)
    rows = [i for i in range(start + 1, min(len(ls), start + 3000)) if len(ls[i].split()) >= 5]
    if not rows:
        return m_byte(data, rng)
    i = rng.choice(rows)
    items = ls[i].split()
    items[rng.randrange(3)] = rng.choice(FRACTIONS)
    ls[i] = b" ".join(items)
    return b"\n".join(ls)


def m_decimal_comma(data, rng):
    """A decimal comma for the point of a number in an ATOM or BIJ record."""
    ls = lines_of(data)
    rows = [i for i, line in enumerate(ls) if line[:4] in (b"ATOM", b"BIJ ") and re.search(rb"\d\.\d", line[:80])]
    if not rows:
        return m_byte(data, rng)
    i = rng.choice(rows)
    points = [m.start() + 1 for m in re.finditer(rb"\d\.\d", ls[i][:80])]
    at = rng.choice(points)
    ls[i] = ls[i][:at] + b"," + ls[i][at + 1:]
    return b"\n".join(ls)


# The mutations aimed at one kind of input, drawn besides the others (a third of the runs).
AIMED = {"hkl": [m_fraction_index], "refln": [m_fraction_index_cif], "atoms": [m_decimal_comma],
         "atmod": [m_decimal_comma], "atold": [m_decimal_comma]}

MUTATIONS = [m_number, m_number, m_number, m_digit_to_letter, m_digit_to_letter, m_byte, m_byte,
             m_delete_lines, m_duplicate_line, m_swap_lines, m_truncate, m_nul, m_crlf, m_bom,
             m_no_final_newline, m_long_line, m_blank_out, m_case, m_empty, m_keyword_only]


def mutate(data, rng, kind=None):
    names = []
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        aimed = AIMED.get(kind, [])
        m = rng.choice(aimed) if aimed and rng.random() < 1 / 3 else rng.choice(MUTATIONS)
        data = m(data, rng)
        names.append(m.__name__[2:])
    return data, "+".join(names)


# ---- Runs ----

def run_tormex(bindir, cwd, words, timeout, answers=None):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    start = time.monotonic()
    try:
        p = subprocess.run([str(bindir / "tormex"), *words], cwd=cwd, input=answers or b"",
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, env=env)
        return p.returncode, p.stdout, time.monotonic() - start
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", time.monotonic() - start


def run_streamed(bindir, cwd, words, timeout, stream):
    """Runs tormex with console input written from the iterator `stream` for as long as the
    process reads it; gives (status or None for a hang, output, seconds, bytes written, whether
    the process was still reading when ANSWER_CAP bytes were written)."""
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    start = time.monotonic()
    p = subprocess.Popen([str(bindir / "tormex"), *words], cwd=cwd, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    written = [0, False]
    head, tail = bytearray(), bytearray()  # the first and the last megabyte of the output

    def feed():
        try:
            for chunk in stream:
                p.stdin.write(chunk)
                written[0] += len(chunk)
                if written[0] >= ANSWER_CAP:
                    written[1] = p.poll() is None
                    break
            p.stdin.close()
        except (BrokenPipeError, ValueError, OSError):
            pass

    def drain():
        while True:
            b = p.stdout.read(65536)
            if not b:
                return
            if len(head) < 1 << 20:
                head.extend(b)
            else:
                tail.extend(b)
                del tail[:max(0, len(tail) - (1 << 20))]

    threads = [threading.Thread(target=f, daemon=True) for f in (feed, drain)]
    for t in threads:
        t.start()
    try:
        status = p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        status = None
    for t in threads:
        t.join(timeout=5)
    return status, bytes(head) + (b"\n[...]\n" + bytes(tail) if tail else b""), time.monotonic() - start, \
        written[0], written[1]


def endless(prefix, line, how):
    """The console input of an answers run: the good answers, then without end the line, NUL
    bytes, one character without a line end, or random bytes."""
    yield prefix
    if how in ("line", "cycle"):
        lines = line if how == "cycle" else [line]
        period = b"".join(l + b"\n" for l in lines)
        block = period * max(1, 65536 // len(period))
        while True:
            yield block
    rng = random.Random(len(prefix))
    while True:
        if how == "nul":
            yield b"\0" * 65536
        elif how == "no line end":
            yield b"y" * 65536
        else:
            yield bytes(rng.randrange(256) for _ in range(4096))


def keep_only(d, names):
    for f in list(d.iterdir()):
        if f.name not in names:
            f.unlink()


def clean_crysin(bindir, d, code, cif, timeout):
    """CRYSIN of a structure from a clean crystal-data run on its CIF, alone in d."""
    shutil.copyfile(cif, d / f"{code}.cif")
    status, out, _ = run_tormex(bindir, d, [code, "CRYSDA"], timeout)
    if status != 0 or not (d / "crysin").is_file():
        sys.exit(f"the clean run of {code} did not write crysin (status {status}):\n{out.decode(errors='replace')}")
    # Only the crystal input stays: the CIF would be read again where CRYSIN is damaged.
    keep_only(d, {"crysin"})


def refln_cif(cif_text, hkl_text):
    """A CIF with the records of a SHELX reflection file (up to its end record) appended as a
    _refln loop of h, k, l, F squared and its sigma."""
    rows = []
    for line in reflection_records(hkl_text):
        try:
            h, k, l = (int(line[i:i + 4]) for i in (0, 4, 8))
            f2, sig = float(line[12:20]), float(line[20:28])
        except ValueError:
            break
        if h == k == l == 0:
            break
        rows.append(f"{h} {k} {l} {f2:.2f} {sig:.2f}")
    head = ["", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_squared_meas",
            "_refln_F_squared_sigma"]
    return cif_text.rstrip("\n") + "\n" + "\n".join(head + rows) + "\n"


def partial_model(atoms_text):
    """Every third non-H atom of an atom file, with its BIJ record."""
    lines = atoms_text.split("\n")
    out, n, keep = [lines[0]], 0, False
    for line in lines[1:]:
        words = line.split()
        if line.startswith("ATOM"):
            keep = len(words) > 1 and not words[1].upper().startswith(("H", "D"))
            if keep:
                n += 1
                keep = n % 3 == 1
            if keep:
                out.append(line)
        elif line.startswith("BIJ") and keep:
            out.append(line)
    return "\n".join(out + ["END", ""])


def prepare_seeds(bindir, root, timeout, kinds):
    """One directory per structure and input kind with the files a run starts from."""
    seeds = []
    crysin_of = {}
    for code, folder, files in STRUCTURES:
        d = root / "seeds" / f"{code}-crysin"
        d.mkdir(parents=True)
        clean_crysin(bindir, d, code, SHARED / folder / files["cif"], timeout)
        crysin_of[code] = d / "crysin"
        if "crysin" in kinds:
            seeds.append((code, "crysin", d, "crysin"))
        for kind in ("cif", "res"):
            if kind not in files or kind not in kinds:
                continue
            src = SHARED / folder / files[kind]
            if not src.is_file():
                sys.exit(f"missing shared input: {src}")
            d = root / "seeds" / f"{code}-{kind}"
            d.mkdir(parents=True)
            shutil.copyfile(src, d / f"{code}.{kind}")
            seeds.append((code, kind, d, f"{code}.{kind}"))
    if "atoms" in kinds or "hkl" in kinds or "refln" in kinds:
        models = []
        d = root / "seeds" / "cu3182-model"
        d.mkdir(parents=True)
        for name in ("crysin", "atoms", "cu3182.hkl"):
            shutil.copyfile(EXAMPLE / name, d / name)
        models.append(("cu3182", d))
        cif_of = {code: SHARED / folder / files["cif"] for code, folder, files in STRUCTURES}
        for code, folder, res, hkl in MODEL_STRUCTURES:
            d = root / "seeds" / f"{code}-model"
            d.mkdir(parents=True)
            shutil.copyfile(crysin_of[code], d / "crysin")
            shutil.copyfile(SHARED / folder / res, d / f"{code}.ins")
            status, out, _ = run_tormex(bindir, d, [code, "ZEBO", "X2AT"], timeout)
            if status != 0 or not (d / "atoms").is_file():
                sys.exit(f"X2AT of {code} did not write atoms (status {status}):\n{out.decode(errors='replace')}")
            (d / "atoms").write_text(partial_model((d / "atoms").read_text()))
            keep_only(d, {"crysin", "atoms"})
            shutil.copyfile(SHARED / folder / hkl, d / f"{code}.hkl")
            models.append((code, d))
            if "refln" in kinds:
                # the same crystal input and model, the reflections as the CIF's loop
                r = root / "seeds" / f"{code}-refln"
                r.mkdir(parents=True)
                for name in ("crysin", "atoms"):
                    shutil.copyfile(d / name, r / name)
                (r / f"{code}.cif").write_text(refln_cif(cif_of[code].read_text(errors="replace"),
                                                         (SHARED / folder / hkl).read_text(errors="replace")))
                seeds.append((code, "refln", r, f"{code}.cif"))
        for code, d in models:
            if "atoms" in kinds:
                seeds.append((code, "atoms", d, "atoms"))
            if "hkl" in kinds:
                seeds.append((code, "hkl", d, f"{code}.hkl"))
    if "ins" in kinds:
        for code, folder, res in INS_STRUCTURES:
            d = root / "seeds" / f"{code}-ins"
            d.mkdir(parents=True)
            shutil.copyfile(crysin_of[code], d / "crysin")
            shutil.copyfile(SHARED / folder / res, d / f"{code}.ins")
            seeds.append((code, "ins", d, f"{code}.ins"))
    if "atmod" in kinds:
        d = root / "seeds" / "orient-atmod"
        d.mkdir(parents=True)
        for name in ("crysin", f"{ORIENT_CODE}.hkl"):
            shutil.copyfile(EXAMPLE / name, d / name)
        (d / "atmod").write_text(library_model(ORIENT_MODEL))
        seeds.append((ORIENT_CODE, "atmod", d, "atmod"))
    if "atold" in kinds or "atsets" in kinds:
        d = root / "seeds" / "atsets"
        d.mkdir(parents=True)
        folder, res, hkl = ATSETS_STRUCTURE
        shutil.copyfile(crysin_of["ntd51a"], d / "crysin")
        shutil.copyfile(SHARED / folder / hkl, d / f"{ATSETS_CODE}.hkl")
        (d / "atold").write_text(ranked_group())
        for kind in ("atold", "atsets"):
            if kind in kinds:
                seeds.append((ATSETS_CODE, kind, d, "atold"))
    for answers_kind in ("answers", "cycles"):
        if answers_kind not in kinds:
            continue
        for name, words, prefixes in ANSWER_JOBS:
            d = root / "seeds" / f"{answers_kind}-{name}"
            d.mkdir(parents=True)
            if name == "crysda":
                gaal_folder, gaal_files = next((f, fs) for c, f, fs in STRUCTURES if c == "gaal")
                # without its symmetry records, so that the space group is asked at the console
                # (it is read from SYMM and LATT otherwise, and the job asks nothing)
                res = (SHARED / gaal_folder / gaal_files["res"]).read_bytes().splitlines(keepends=True)
                (d / "gaal.res").write_bytes(b"".join(l for l in res if not l.upper().startswith((b"SYMM", b"LATT"))))
            else:
                for f in ("crysin", "atoms", "cu3182.hkl"):
                    shutil.copyfile(EXAMPLE / f, d / f)
            if name == "orflex":
                (d / "atmod").write_text(library_model("BIPHEN"))
            seeds.append((name, answers_kind, d, ""))
    for folder_kind in ("twojobs", "hardlink"):
        if folder_kind not in kinds:
            continue
        d = root / "seeds" / folder_kind
        d.mkdir(parents=True)
        for f in ("crysin", "atoms", "cu3182.hkl"):
            shutil.copyfile(EXAMPLE / f, d / f)
        seeds.append(("cu3182", folder_kind, d, ""))
    if "orflex" in kinds:
        for name, model, answers in ORFLEX_SEEDS:
            d = root / "seeds" / f"orflex-{name}"
            d.mkdir(parents=True)
            (d / "atmod").write_text(library_model(model) if model != "ether" else diphenyl_ether())
            (d / ANSWERS).write_bytes(answers)
            seeds.append(("test", "orflex", d, ANSWERS))
    return seeds


ANSWERS = "answers.txt"  # the console input of an orflex seed: not a file of the program


def library_model(code):
    """The entry of the shipped model library with the code, as its records stand."""
    out, inside = [], False
    for line in LIBRARY.read_text().split("\n"):
        inside = inside or line.startswith(f"ATMOD {code}")
        if inside:
            out.append(line)
            if line.startswith("END"):
                break
    if not out:
        sys.exit(f"no model {code} in {LIBRARY}")
    return "\n".join(out) + "\n"


def diphenyl_ether():
    """The skeleton of diphenyl ether: two regular rings (C-C 1.39 A) on O7, C-O 1.37 A, C-O-C
    118 degrees, all in one plane."""
    import math
    atoms, r, co = [], 1.39, 1.37

    def ring(number, start, direction):
        centre = (start[0] + r * direction[0], start[1] + r * direction[1])
        a0 = math.atan2(-direction[1], -direction[0])
        for i in range(6):
            a = a0 + i * math.pi / 3
            atoms.append((f"C{number + i}", centre[0] + r * math.cos(a), centre[1] + r * math.sin(a)))

    ring(1, (0.0, 0.0), (-1.0, 0.0))
    atoms.append(("O7", co, 0.0))
    phi = math.radians(180 - 118)
    direction = (math.cos(phi), math.sin(phi))
    ring(8, (co + co * direction[0], co * direction[1]), direction)
    lines = ["ATMOD ETHER CART"] + [f"ATOM  {n:<6s}  {x:9.5f}{y:9.5f}{0.0:9.5f}" for n, x, y in atoms] + ["END", ""]
    return "\n".join(lines)


def ranked_group():
    """The ranked group of ntd51a's heavy-atom sets as the heavy-atom job leaves it in atold."""
    text = (ROOT / "tests" / "supervisor" / "set_expansion_end_to_end_test.cpp").read_text()
    m = re.search(r"constexpr const char\* kAtold =\n(.*?);\n", text, re.S)
    if not m:
        sys.exit("the ranked group of ntd51a is not in set_expansion_end_to_end_test.cpp")
    group = "".join(bytes(part, "utf-8").decode("unicode_escape") for part in re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1)))
    # the test's compound code NTD51 made the code of the crystal input here, NTD51A
    return group.replace("NTD51 ", "NTD51A")


# ---- What a run must not do with garbage: each tells whether the mutated file holds something
# that is no number among the numbers of a record the job reads. ----

PARSER_NUMBER = re.compile(r"^[-+]?(\d+\.?\d*|\.\d+)([-+](\d+\.?\d*|\.\d+))*$")
# a fixed field as the reader takes it: blank or a lone sign or point is 0, an exponent may follow
FIXED_NUMBER = re.compile(r"^[-+]?(\d+\.?\d*|\.\d+)([EeDdQq]?[-+]?\d+)?$|^[-+]?\.?$")


def is_parser_number(word):
    """A number of the keyword parser: digits with a point at most, signs that start new numbers."""
    return PARSER_NUMBER.match(word) is not None


def garbage_in_atom_records(text):
    """An ATOM or BIJ record of the first set with a word among its numbers (see
    garbage_in_set)."""
    return garbage_in_set(text.split("\n")[1:])


def garbage_in_models(text):
    """Garbage in any model of a search-model file: every set from its ATMOD header to its END,
    up to FINISH."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        head = parser_items(line)[:1]
        if head and head[0].upper() == "FINISH":
            return None
        if head and head[0].upper() == "ATMOD":
            found = garbage_in_set(lines[i + 1:])
            if found:
                return found
    return None


def garbage_in_chosen_set(text, chosen):
    """Garbage in set `chosen` of the last group of ranked heavy-atom sets (ATOMS headers with
    "< PAT.R2"), the set an ATSETS job reads; None when the group has no such set."""
    lines = text.split("\n")
    group, in_group = [], False
    for i, line in enumerate(lines):
        head = [w.upper() for w in parser_items(line)]
        if head[:1] == ["FINISH"]:
            break
        if head[:1] != ["ATOMS"]:
            continue
        words = [w for w in head if not is_parser_number(w)]
        ranked = len(words) >= 4 and words[2] == "<" and words[3][:6] == "PAT.R2"
        if not ranked:
            in_group = False
            continue
        if not in_group:
            group, in_group = [], True
        group.append(i)
    if len(group) < chosen:
        return None
    return garbage_in_set(lines[group[chosen - 1] + 1:])


def garbage_in_set(lines):
    """An ATOM or BIJ record of a set (to column 80, as records are read, up to its END) with a
    word among its numbers (the peak annotation "n$c" of the structure output at the end is no
    such word; a BIJ record may leave out the name), a lone sign (its number was lost, and the
    numbers after it would move one field), a name run into its first number ("C110.12730"), or
    with a count of numbers that leaves a parameter unsaid (ATOM 3 to 5 or 10, BIJ 6)."""
    for line in lines:
        items = parser_items(line)
        if not items:
            continue
        head = items[0].upper()
        if head in ("END", "FINISH", "STOP", "TITLE", "BATCH"):
            return None
        if head not in ("ATOM", "BIJ"):
            continue
        if any(w in ("+", "-") for w in re.split(r"[ ,]+", line[:80].strip())):
            return f"{line.strip()[:40]}: a lone sign"
        if re.search(r"\d,\d", line[:80]):
            return f"{line.strip()[:40]}: a comma between digits"
        if head == "ATOM" and len(items) > 1 and re.match(r"^[A-Za-z][^.]*\d\.\d", items[1]):
            return f"{line.strip()[:40]}: a name run into a number"
        rest = items[1:]
        if rest and not (head == "BIJ" and is_parser_number(rest[0])):
            rest = rest[1:]  # the name
        if rest and "$" in rest[-1]:
            rest = rest[:-1]
        for w in rest:
            if not is_parser_number(w):
                return f"{line.strip()[:40]}: {w}"
        n = count_numbers(rest)
        if (head == "BIJ" and n != 6) or (head == "ATOM" and (n < 3 or 5 < n != 10)):
            return f"{line.strip()[:40]}: {n} numbers"
    return None


SHELX_WORDS = {w.strip() for w in """SHEL DUMM SFAC FVAR BLOC WGHT AFIX DFIX ANIS ACTA BASF BIND BOND BUMP CELL
    CGLS CHIV CONF CONN DAMP DEFS DELU DISP EADP END EQIV EXTI EXYZ FEND FLAT FMAP FRAG FREE GRID HFIX
    HKLF ISOR L.S. LATT LAUE LIST MERG MOLE MORE MOVE MPLA OMIT PART PLAN REM RESI RTAB SADI SAME SIMU
    SIZE SLIM SPEC SUMP SWAT SYMM TEMP TIME TITL TWIN UNIT WPDB ZERR DANG HOPE HTAB NCSY STIR RIGU ABIN
    ANSC ANSR XNPD NEUT WIGL PRIG""".split()}


def parser_items(line):
    """The items of a keyword record to column 80, a lone sign joined to the number after it as
    the parser joins them ("+  0.5" is one number)."""
    items = [w for w in re.split(r"[ ,]+", line[:80].strip()) if w]
    joined = []
    for w in items:
        if joined and joined[-1] in ("+", "-"):
            joined[-1] += w
        else:
            joined.append(w)
    return joined


def count_numbers(words):
    """Numbers in parser words: a sign after a digit starts a new one ("1-2" is two)."""
    return sum(len(re.findall(r"(?:^|(?<=\d|\.))[-+]?(?:\d+\.?\d*|\.\d+)", w)) for w in words)


def garbage_in_shelx_atoms(text):
    """A SHELX atom record (a name, an integer SFAC number, numbers, "=" last) or the record that
    continues it with a word among its numbers, or with a count of parameters after the SFAC
    number that leaves one unsaid (3 to 5 or 10; a peak Q 6). Only records of the usual shape are
    judged; records are read to column 80, as SHELX reads them."""
    atom, given, continued = None, 0, False
    for line in text.split("\n"):
        items = parser_items(line)
        if continued:
            continued = bool(items) and items[-1] == "="
            words = items[:-1] if continued else items
            for w in words:
                if not is_parser_number(w):
                    return f"continuation: {w}"
            given += count_numbers(words)
            if not continued and (given not in (3, 4, 5, 10) and not (given == 6 and atom[0] in "Qq")):
                return f"{atom}: {given} parameters"
            continue
        if not items or line[:1] == " ":
            continue
        head = items[0].upper()
        if head[:4] in SHELX_WORDS or head.split("_")[0] in SHELX_WORDS:
            if head == "END" or head == "HKLF":
                return None
            continue
        if len(items) < 3 or not re.match(r"^[A-Za-z][A-Za-z0-9']{0,3}$", items[0]) or not items[1].isdigit():
            continue
        continued = items[-1] == "="
        words = items[2:-1] if continued else items[2:]
        for w in words:
            if not is_parser_number(w):
                return f"{items[0]}: {w}"
        atom, given = items[0], count_numbers(words)
        if not continued and (given not in (3, 4, 5, 10) and not (given == 6 and atom[0] in "Qq")):
            return f"{atom}: {given} parameters"
    return None


def fixed_value(field):
    """The value of a fixed field that FIXED_NUMBER takes (blank, a lone sign or point: 0)."""
    return float(field) if re.search(r"\d", field) else 0.0


def reflection_records(text):
    """The records of a SHELX reflection file, a first HKLF record left out."""
    lines = [line[:-1] if line.endswith("\r") else line for line in text.split("\n")]
    return lines[1:] if lines and lines[0].startswith("HKLF") else lines


def end_of_reflections(records):
    """The index of the end record (h = k = l = 0, a blank record too), None when there is none."""
    for n, line in enumerate(records):
        fields = [line[i:i + 4].replace(" ", "").replace("\t", "") for i in (0, 4, 8)]
        if all(FIXED_NUMBER.match(f) for f in fields) and all(fixed_value(f) == 0 for f in fields):
            return n
    return None


def garbage_in_reflections(text):
    """A SHELX reflection record before the end record whose fixed fields (3I4, 2F8) hold no
    number (blanks and tabs apart, as the reader takes them). A record cut short and the columns
    after the sigma are the reader's to refuse or pass over."""
    records = reflection_records(text)
    end = end_of_reflections(records)
    for n, line in enumerate(records[:end]):
        fields = [line[i:i + w].replace(" ", "").replace("\t", "") for i, w in ((0, 4), (4, 4), (8, 4), (12, 8), (20, 8))]
        bad = [f for f in fields if not FIXED_NUMBER.match(f)]
        if bad:
            return f"record {n + 1}: {bad[0]}"
    return None


def fraction_of(word):
    """Whether a number has a fractional part (an index that is no integer)."""
    try:
        v = float(word)
    except ValueError:
        return False
    return v == v and abs(v) != float("inf") and v != int(v)


def fraction_in_indices(text):
    """A SHELX reflection record before the end record with a fraction in an index field."""
    records = reflection_records(text)
    end = end_of_reflections(records)
    for n, line in enumerate(records[:end]):
        for i in (0, 4, 8):
            field = line[i:i + 4].strip()
            if fraction_of(field):
                return f"record {n + 1}: index {field}"
    return None


def fraction_in_refln_loop(text):
    """A row of the last _refln loop of a CIF with a fraction for h, k or l (the first three
    items, as refln_cif writes the rows)."""
    lines = text.split("\n")
    start = max((i for i, line in enumerate(lines) if line.startswith("_refln_")), default=None)
    if start is None:
        return None
    for n, line in enumerate(lines[start + 1:], 1):
        items = line.split()
        if not items or items[0].startswith(("_", "loop_", "data_", "#")):
            break
        for w in items[:3]:
            if fraction_of(w):
                return f"row {n}: index {w}"
    return None


def records_after_the_end(text):
    """How many records with text follow the end record of a SHELX reflection file."""
    records = reflection_records(text)
    end = end_of_reflections(records)
    return 0 if end is None else sum(1 for line in records[end + 1:] if line.strip(" "))


# The job of each kind: the command words, the console answers, and a job run before it.
def job_of(kind, code):
    if kind in ("cif", "res", "crysin"):
        return [code, "CRYSDA"], (SYMBOL_ANSWER[code] if kind == "res" else None), None
    if kind == "atoms":
        return [code, "VOZO"], None, None
    if kind == "hkl":
        return [code, "FCALC"], FCALC_ANSWERS, [code, "CRYSDA"]
    if kind == "refln":
        return [code, "FCALC"], FCALC_ANSWERS, None
    if kind == "atmod":
        return [code, "ORIENT"], None, None
    if kind == "atold":
        return [code, "ATSETS", "#2"], None, None
    if kind == "orflex":
        return [code, "ORFLEX"], None, None
    return [code, "ZEBO", "X2AT"], None, None


def set_word_valid(word):
    """A set word an ATSETS or NEXT job may take: none, or the number of a set of the group."""
    return word == "" or word in {f"#{n}" for n in range(1, ATSETS_SETS + 1)}


def ranked_headers(text):
    """The header records of the ranked heavy-atom sets in an atold text."""
    return [line.rstrip() for line in text.split("\n") if line.startswith("ATOMS") and "PAT.R2" in line]


def flexible_models(path):
    """The number of models in atflex (ATMOD headers), and whether it ends with FINISH."""
    if not path.is_file():
        return 0, False
    lines = path.read_text(errors="replace").rstrip("\n").split("\n")
    return sum(1 for line in lines if line.startswith("ATMOD")), bool(lines) and lines[-1].strip() == "FINISH"


OUTPUT_GARBAGE = re.compile(rb"\*\*|\bnan\b|\binf\b", re.I)


def is_listing(name):
    """The listings and the error-stop file, which quote the input records as they were."""
    return re.match(r"^lis\d+x?$", name) is not None or name == "qmstop"


def keep_failure(keep, index, code, kind, seed_dir, work, words, how, problems, console, answers=None):
    """The folder of a failing run: the seed files, what the run left, the console and why."""
    dest = keep / f"{index:05d}-{code}-{kind}"
    shutil.rmtree(dest, ignore_errors=True)
    shutil.copytree(seed_dir, dest / "original")
    (dest / "console.txt").write_bytes(console)
    (dest / "left").mkdir()
    for p in work.iterdir():
        if p.is_file() and p.stat().st_size < 20_000_000:
            shutil.copyfile(p, dest / "left" / p.name)
    (dest / "why.txt").write_text(f"{' '.join(words)}\n{how}\n" + "\n".join(problems) + "\n")
    if answers:
        (dest / "console-input.txt").write_bytes(answers)


def answers_run(index, seed, bindir, work, timeout, keep, rng):
    """A job fed endless console answers (one line, or for the cycles kind two or three lines in
    turn): it must end, without listings that grew on and on."""
    name, kind, seed_dir, _ = seed
    words, prefixes = next((w, pre) for n, w, pre in ANSWER_JOBS if n == name)
    prefix = rng.choice(prefixes)
    if kind == "cycles":
        how = "cycle"
        line = rng.choice(KNOWN_CYCLES) if rng.random() < 0.3 else \
            [rng.choice(CYCLE_LINES) for _ in range(rng.choice([2, 2, 3]))]
        told = f"{prefix!r} then {line!r} in turn"
    else:
        how = rng.choice(["line"] * 6 + ["nul", "no line end", "random"])
        line = rng.choice(ANSWER_LINES)
        told = f"{prefix!r} then " + (f"{line!r} repeated" if how == "line" else how)
    status, out, seconds, written, reading = run_streamed(bindir, work, words, timeout, endless(prefix, line, how))
    problems = []
    if status is None:
        problems.append(f"no end within {timeout} s")
    if reading:
        problems.append(f"still reading after {written // (1 << 20)} MB of answers")
    if SANITIZER.search(out):
        problems.append("sanitizer or index-check report")
    listings = sum((work / f).stat().st_size for f in ("lis1", "lis2") if (work / f).is_file())
    if listings > LISTING_CAP:
        problems.append(f"listings of {listings // (1 << 20)} MB")
    if problems:
        keep_failure(keep, index, name, kind, seed_dir, work, words, told, problems, out, prefix)
    outcome = "hang" if status is None else ("ok" if status == 0 else f"status {status}")
    return name, kind, told, outcome, problems, seconds


def two_jobs_run(index, seed, bindir, work, timeout, keep, rng):
    """Two jobs in one folder, the second started while the first may run: where they overlap
    one is refused at once, and each ends as it ends alone."""
    code, kind, seed_dir, _ = seed
    first, second = rng.choice(FIRST_JOBS), rng.choice(SECOND_JOBS)
    delay = rng.choice([0.0, 0.001, 0.01, 0.05, 0.1, 0.3, 0.6, 1.5])
    how = f"{' '.join(first)} then after {delay} s {' '.join(second)}"
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    start = time.monotonic()
    # the first job's output goes to a file beside the folder, so that it never waits on a pipe
    first_out = work.parent / f"{work.name}.first.txt"
    with open(first_out, "wb") as out:
        a = subprocess.Popen([str(bindir / "tormex"), code, *first], cwd=work, stdin=subprocess.PIPE, stdout=out,
                             stderr=subprocess.STDOUT, env=env)
        a.stdin.write(JOB_ANSWERS.get(first[0], b""))
        a.stdin.close()
        time.sleep(delay)
        b_status, b_out, _ = run_tormex(bindir, work, [code, *second], timeout, JOB_ANSWERS.get(second[0], b""))
        try:
            a_status = a.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            a.kill()
            a.wait()
            a_status = None
    a_out = first_out.read_bytes()
    first_out.unlink()
    seconds = time.monotonic() - start
    problems = []
    refused = [REFUSED in out for out in (a_out, b_out)]
    for name, status, out, was_refused in (("first", a_status, a_out, refused[0]), ("second", b_status, b_out, refused[1])):
        if status is None:
            problems.append(f"the {name} job did not end within {timeout} s")
        elif was_refused and status != 1:
            problems.append(f"the {name} job was refused with status {status}")
        elif not was_refused and status != 0:
            problems.append(f"the {name} job ended with status {status} (0 alone)")
        if SANITIZER.search(out):
            problems.append(f"sanitizer or index-check report in the {name} job")
        if BLAMED_FILES.search(out):
            problems.append(f"the {name} job blames the files: {BLAMED_FILES.search(out).group(0).decode()}")
    if all(refused):
        problems.append("both jobs refused")
    if problems:
        keep_failure(keep, index, code, kind, seed_dir, work, [code] + first + ["/"] + second, how, problems,
                     b"--- first job\n" + a_out + b"--- second job\n" + b_out)
    outcome = "one refused" if any(refused) else "both ran"
    return code, kind, how, outcome, problems, seconds


def files_of(folder):
    """The digest of every regular file of a folder, by name."""
    return {p.name: sha(p) for p in folder.iterdir() if p.is_file() and not p.is_symlink()}


def hard_link_run(index, seed, bindir, work, timeout, keep, rng):
    """A second name under one of the program's file names, or a cp -al copy of a folder whose job
    was killed: no job writes into a file that another name shares."""
    code, kind, seed_dir, _ = seed
    problems = []
    out = b""
    if rng.random() < 0.7:
        name, target, jobs = rng.choice(PROGRAM_NAMES), rng.choice(LINKED_FILES), rng.choice(LINK_JOBS)
        how = f"{name} a second name of {target}, then {' then '.join(jobs)}"
        if target == "outside":
            target_path = work.parent / f"{work.name}.outside"
            target_path.write_bytes(b"the user's notes\n" * 100)
        else:
            target_path = work / target
        # a third name outside the folder reads the shared data whatever the run does with the
        # names in the folder (a rename of a new file onto the program's name is right)
        keeper = work.parent / f"{work.name}.keeper"
        os.link(target_path, keeper)
        shared = sha(keeper)
        os.link(target_path, work / name)
        inputs = {n: sha(work / n) for n in ("crysin", "cu3182.hkl") if n != name}
        for job in jobs:
            status, more, _ = run_tormex(bindir, work, [code, job], timeout, JOB_ANSWERS.get(job, b""))
            out += more
            if status is None:
                problems.append(f"{job}: no end within {timeout} s")
                break
        if sha(keeper) != shared:
            problems.append(f"the file {name} shares with {target} changed")
        for n, digest in inputs.items():
            if not (work / n).is_file() or (sha(work / n) != digest and n != "crysin"):
                problems.append(f"input {n} changed")
        keeper.unlink()
        if target == "outside":
            target_path.unlink()
        copy = None
    else:
        delay = rng.choice([0.05, 0.1, 0.2, 0.4, 0.8, 1.5])
        first = rng.choice([["VOZO"], ["FCALC"], ["CRYSDA"]])
        second = rng.choice([["CRYSDA"], ["VOZO"], ["FCALC"]])
        how = f"{first[0]} killed after {delay} s, cp -al, then CRYSDA, {second[0]} in the copy"
        status, more, _ = run_tormex(bindir, work, [code, "CRYSDA"], timeout)
        out += more
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        a = subprocess.Popen([str(bindir / "tormex"), code, *first], cwd=work, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        a.stdin.write(JOB_ANSWERS.get(first[0], b""))
        a.stdin.close()
        time.sleep(delay)
        a.kill()
        a.wait()
        copy = work.parent / f"{work.name}.copy"
        subprocess.run(["cp", "-al", str(work), str(copy)], check=True)
        before = files_of(work)
        for job in (["CRYSDA"], second):
            status, more, _ = run_tormex(bindir, copy, [code, *job], timeout, JOB_ANSWERS.get(job[0], b""))
            out += more
            if status is None:
                problems.append(f"{job[0]}: no end within {timeout} s")
                break
        after = files_of(work)
        for n, digest in before.items():
            if after.get(n) != digest:
                problems.append(f"{n} of the first folder changed by the job in its copy")
    if SANITIZER.search(out):
        problems.append("sanitizer or index-check report")
    if problems:
        keep_failure(keep, index, code, kind, seed_dir, work, [code], how, problems, out)
    if copy is not None:
        shutil.rmtree(copy, ignore_errors=True)
    outcome = "hang" if any("no end" in p for p in problems) else ("changed" if problems else "unchanged")
    return code, kind, how, outcome, problems, 0.0


def one_run(task):
    index, seed, bindir, root, timeout, keep = task
    code, kind, seed_dir, target = seed
    # a string seed is reproducible across processes: the same --seed gives the same runs
    rng = random.Random(f"{SEED}-{index}-{code}-{kind}")
    work = root / "runs" / f"{index:05d}"
    shutil.copytree(seed_dir, work)
    if kind in ("answers", "cycles", "twojobs", "hardlink"):
        run = {"answers": answers_run, "cycles": answers_run, "twojobs": two_jobs_run,
               "hardlink": hard_link_run}[kind]
        result = run(index, seed, bindir, work, timeout, keep, rng)
        shutil.rmtree(work, ignore_errors=True)
        return result
    words, answers, first = job_of(kind, code)
    set_word = None
    if kind == "atsets":
        # the files as they are; the job words varied
        set_word = rng.choice(SET_WORDS)
        job = rng.choice(["ATSETS", "ATSETS", "NEXT"])
        words = [code, job] + ([set_word] if set_word else [])
        data, how = (work / target).read_bytes(), f"{job} {set_word!r}"
    elif kind == "orflex":
        # the console answers mutated; they are no file of the program
        data, how = mutate((work / target).read_bytes(), rng)
        answers = data
        (work / target).unlink()
    else:
        data, how = mutate((work / target).read_bytes(), rng, kind)
        (work / target).write_bytes(data)
    inputs = {p.name: sha(p) for p in work.iterdir() if p.is_file()}
    original_atold = (work / "atold").read_text(errors="replace") if kind in ("atold", "atsets") else ""
    problems = []
    out = b""
    seconds = 0.0
    status = 0
    if first is not None:
        status, out, seconds = run_tormex(bindir, work, first, timeout)
        if status != 0:
            problems.append(f"the first job {' '.join(first)} ended with status {status}")
    if status == 0:
        status, more, more_seconds = run_tormex(bindir, work, words, timeout, answers)
        out += more
        seconds += more_seconds
    if status is None:
        problems.append(f"no end within {timeout} s")
    if SANITIZER.search(out):
        problems.append("sanitizer or index-check report")
    for name, digest in inputs.items():
        p = work / name
        if name == "crysin" and (status == 0 and kind in ("cif", "res", "crysin") or
                                 kind in ("atoms", "hkl", "refln", "atmod", "atold", "atsets")):
            continue  # a new crystal-data run, or the HKLF record the reflection reader keeps
        if name == "atoms" and kind == "atoms":
            continue  # the model of the recycling, checked below
        if name == "atold" and kind in ("atold", "atsets"):
            continue  # the back-up file of every job: the ranked group is checked below
        if not p.is_file():
            problems.append(f"input {name} removed")
        elif sha(p) != digest:
            problems.append(f"input {name} changed")
    if kind in ("atold", "atsets"):
        headers = ranked_headers(original_atold)
        kept = ranked_headers((work / "atold").read_text(errors="replace")) if (work / "atold").is_file() else []
        if headers and kept != headers:
            problems.append("the ranked group not kept in atold (a rerun or NEXT cannot find it)")
    if kind == "orflex":
        models, finished = flexible_models(work / "atflex")
        if models > ORFLEX_LIMIT:
            problems.append(f"{models} models in atflex, more than {ORFLEX_LIMIT}")
        if status == 0 and (models == 0 or not finished):
            problems.append("status 0 without a model in atflex")
    if kind == "atoms" and (work / "atoms").is_file() and sha(work / "atoms") != inputs["atoms"]:
        if not (work / "atoms").read_text(errors="replace").upper().startswith("ATOMS"):
            problems.append("atoms changed into no atom file")
    if status == 0:
        if b"ERROR STOP" in out:
            problems.append("status 0 after an error stop")
        if re.search(rb"\bNaN\b", out, re.I):
            problems.append("status 0 with NaN on the console")
        if kind in ("cif", "res", "crysin") and not (work / "crysda").is_file():
            problems.append("status 0 without crysda")
        if kind in ("hkl", "refln") and b"R-factor" not in out:
            problems.append("status 0 without the R of FCALC")
        if kind in ("atoms", "ins", "atmod", "atold", "atsets") and not (work / "atoms").is_file():
            problems.append("status 0 without ATOMS")
        if kind == "atsets" and not set_word_valid(set_word):
            problems.append(f"status 0 on a set word out of range ({set_word!r})")
        text = data.decode("latin-1")
        text = text[3:] if text.startswith("\xef\xbb\xbf") else text  # a byte-order mark is passed over
        judge = {"atoms": garbage_in_atom_records, "ins": garbage_in_shelx_atoms,
                 "hkl": lambda t: garbage_in_reflections(t) or fraction_in_indices(t),
                 "refln": fraction_in_refln_loop, "atmod": garbage_in_models,
                 "atold": lambda t: garbage_in_chosen_set(t, 2)}.get(kind)
        garbage = judge(text) if judge else None
        if garbage:
            problems.append(f"status 0 with no number among numbers ({garbage})")
        if kind == "hkl" and records_after_the_end(text) > 0 and b"reflection data end at record" not in out:
            problems.append("status 0 with records after the end record dropped unsaid")
    for p in sorted(work.iterdir()):
        if not p.is_file() or is_listing(p.name) or (p.name in inputs and sha(p) == inputs[p.name]):
            continue
        # the unit "cm**-1" of the absorption line is text, not a field that overflowed
        if OUTPUT_GARBAGE.search(p.read_bytes().replace(b"cm**-1", b"")):
            problems.append(f"asterisks, NaN or Inf in {p.name}")
    outcome = "hang" if status is None else ("ok" if status == 0 else f"status {status}")
    if problems:
        # what the run left, beside the mutated input: an input it rewrote (the model) too
        keep_failure(keep, index, code, kind, seed_dir, work, words, how, problems, out, answers)
        # the mutated input: for orflex the answers, for atsets atold as it was
        (keep / f"{index:05d}-{code}-{kind}" / target).write_bytes(data)
    shutil.rmtree(work, ignore_errors=True)
    return code, kind, how, outcome, problems, seconds


SEED = 0
KINDS = ["cif", "res", "crysin", "atoms", "hkl", "refln", "ins", "atmod", "atold", "atsets", "orflex", "answers",
         "cycles", "twojobs", "hardlink"]


def main():
    global SEED
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", default=str(ROOT / "build-test" / "bin"), help="folder of the tormex command")
    ap.add_argument("--runs", type=int, default=2000, help="runs of each kind")
    ap.add_argument("--kinds", default=",".join(KINDS), help="kinds of input, of " + ",".join(KINDS))
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--keep", default="mutation-failures")
    ap.add_argument("--data", default=str(SHARED), help="folder of the shared structures")
    args = ap.parse_args()
    SEED = args.seed
    set_shared(Path(args.data))
    kinds = [k for k in args.kinds.split(",") if k]
    if not kinds or any(k not in KINDS for k in kinds):
        sys.exit(f"--kinds takes some of {','.join(KINDS)}")
    bindir = Path(args.bin).resolve()
    if not (bindir / "tormex").is_file():
        sys.exit(f"no tormex command in {bindir}: build first (see README)")
    if not SHARED.is_dir():
        sys.exit(f"the shared data folder is missing: {SHARED}")
    keep = Path(args.keep).resolve()
    keep.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tormex-mutations-") as tmp:
        root = Path(tmp)
        seeds = prepare_seeds(bindir, root, args.timeout, kinds)
        rng = random.Random(args.seed)
        # the crystal-input kinds share their runs, as before; every other kind has its own
        groups = [[s for s in seeds if s[1] in ("cif", "res", "crysin")]]
        groups += [[s for s in seeds if s[1] == k] for k in KINDS if k not in ("cif", "res", "crysin")]
        groups = [g for g in groups if g]
        tasks = []
        for group in groups:
            for _ in range(args.runs):
                tasks.append((len(tasks) + 1, rng.choice(group), bindir, root, args.timeout, keep))
        counts = {}
        failures = []
        done = 0
        started = time.monotonic()
        with multiprocessing.Pool(args.jobs, initializer=_set_seed, initargs=(args.seed, SHARED)) as pool:
            for code, kind, how, outcome, problems, seconds in pool.imap_unordered(one_run, tasks):
                done += 1
                key = (kind, outcome)
                counts[key] = counts.get(key, 0) + 1
                if problems:
                    failures.append((code, kind, how, problems))
                if done % 200 == 0:
                    print(f"{done} runs, {len(failures)} failing the check, {time.monotonic() - started:.0f} s",
                          flush=True)
    print(f"\n{len(tasks)} runs of {bindir / 'tormex'} (seed {args.seed}, {args.jobs} jobs)")
    print(f"{'input':8} {'outcome':10} {'runs':>6}")
    for (kind, outcome), n in sorted(counts.items()):
        print(f"{kind:8} {outcome:10} {n:6}")
    if failures:
        reasons = {}
        for _, kind, _, problems in failures:
            for problem in problems:
                # the reason without the record or value it names
                reason = re.sub(r" \(.*\)$|^\d+ models", "", problem)
                reasons[(kind, reason)] = reasons.get((kind, reason), 0) + 1
        print(f"\nfailing runs by reason:")
        for (kind, reason), n in sorted(reasons.items()):
            print(f"{kind:8} {n:6}  {reason}")
        print(f"\n{len(failures)} runs failed the check (kept in {keep}):")
        for code, kind, how, problems in failures[:50]:
            print(f"  {code} {kind} [{how}]: {'; '.join(problems)}")
        return 1
    print("\nno sanitizer report, no hang, no input changed, no status 0 without the work or on garbage")
    return 0


def _set_seed(s, data):
    global SEED
    SEED = s
    set_shared(data)


def set_shared(data):
    global SHARED
    SHARED = data.resolve()


if __name__ == "__main__":
    sys.exit(main())
