#!/usr/bin/python3
"""The README's commands for a fresh machine still name what the repository has.

    check_readme.py REPO

README.md shows its commands as indented code lines. Every such line that runs a script of the
repository (`bash scripts/x.sh`, `/usr/bin/python3 scripts/y.py`, `.ci/run`) must name a file that
exists, and a shell script must pass `bash -n`; the README must show the example command and the
test command, and `.ci/run` must run that same test command. Every relative link of README.md and
of the pages under docs/ must lead to a file of the repository.

Every figure of README.md and of docs/validation.md comes from a command given beside it, with
the date of the run: a section (a heading of level 1 or 2 with what follows it, its subsections
included) that holds a figure must hold a command (an indented code line, or a `code span`, that
starts with a command such as bash, ctest, /usr/bin/python3, taskset or tormex) and a date
(YYYY-MM-DD). A figure is a measured value: in a table cell a decimal number, a count "n of m" or
a time or size with its unit; in the prose a decimal number or a time or size with its unit,
unless it is a bound ("at most 0.30", "below 0.25"). Code lines and code spans hold no figures.

Before the real check, the checker is run on a planted README that names a script the repository
does not have, a link to a missing page and a table of figures with no command beside it, and must
refuse all three; the same table with a command and a date must pass.
"""
import re
import subprocess
import sys
from pathlib import Path

EXAMPLE = "bash scripts/run_example.sh"
TESTS = "bash scripts/run_tests.sh"
SCRIPT = re.compile(r"(?:^|\s)((?:scripts|\.ci|tests)/[\w./-]+)")
LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")


def code_lines(text):
    """The indented code lines of a markdown text (four spaces, after a blank line or another)."""
    return [line.strip() for line in text.splitlines() if line.startswith("    ") and line.strip()]


def problems(repo, readme_text, pages):
    found = []
    commands = code_lines(readme_text)
    for wanted in (EXAMPLE, TESTS):
        if wanted not in commands:
            found.append(f"README.md: no command line '{wanted}'")
    for line in commands:
        for path in SCRIPT.findall(line):
            target = repo / path
            if not target.is_file():
                found.append(f"README.md: '{line}' names {path}, which the repository does not have")
            elif target.suffix == ".sh":
                check = subprocess.run(["bash", "-n", str(target)], capture_output=True, text=True)
                if check.returncode != 0:
                    found.append(f"{path}: bash -n fails: {check.stderr.strip()}")
    ci = repo / ".ci" / "run"
    if not ci.is_file() or TESTS not in ci.read_text():
        found.append(f".ci/run does not run the README's test command '{TESTS}'")
    for page, text in pages:
        for link in LINK.findall(text):
            if re.match(r"[a-z]+:", link):
                continue
            if not (page.parent / link).exists():
                found.append(f"{page.relative_to(repo)}: link to {link}, which does not exist")
    return found


DATE = re.compile(r"\b20\d\d-\d\d-\d\d\b")
COMMAND_START = re.compile(r"^(?:bash|ctest|cmake|ninja|cd|taskset|tormex|\.ci/run|/usr/bin/python3|python3|for)\b")
CODE_SPAN = re.compile(r"`([^`]+)`")
DECIMAL = re.compile(r"(?<![\w.])\d+\.\d+(?![\w.])")
COUNT = re.compile(r"(?<![\w.])\d+ of \d+(?![\w.])")
MEASURE = re.compile(r"(?<![\w.])\d+(?:\.\d+)?\s?(?:s|ms|µs|min|minutes|seconds|hours|MB|kB|GB|MiB|GiB)(?![\w])")
BOUND = re.compile(r"(?:at most|at least|above|below|up to|within|than|under|over|or more|or less)\s*$")


def sections(text):
    """The sections of a markdown text: (heading, lines), split at the headings of level 1 and 2."""
    found = [("(top)", [])]
    for line in text.splitlines():
        if re.match(r"#{1,2} ", line):
            found.append((line.strip(), []))
        else:
            found[-1][1].append(line)
    return found


def figures_of(line):
    """The figures of one line of text (code spans taken out)."""
    text = CODE_SPAN.sub(" ", line)
    if text.lstrip().startswith("|"):
        if re.fullmatch(r"[\s|:-]*", text):
            return []
        return DECIMAL.findall(text) + COUNT.findall(text) + MEASURE.findall(text)
    out = []
    for pattern in (DECIMAL, MEASURE):
        for m in pattern.finditer(text):
            if not BOUND.search(text[:m.start()]):
                out.append(m.group(0))
    return out


def has_command(lines):
    for line in lines:
        if line.startswith("    ") and COMMAND_START.match(line.strip()):
            return True
        if any(COMMAND_START.match(span.strip()) for span in CODE_SPAN.findall(line)):
            return True
    return False


def unsourced_figures(name, text):
    """Sections of a page with figures but no command or no date beside them."""
    found = []
    for heading, lines in sections(text):
        figures = []
        for line in lines:
            if not line.startswith("    "):
                figures += figures_of(line)
        if not figures:
            continue
        body = "\n".join(lines)
        missing = [what for what, ok in (("a command", has_command(lines)), ("a date", DATE.search(body))) if not ok]
        if missing:
            found.append(f"{name}: section '{heading}' gives figures ({', '.join(figures[:3])}) without "
                         f"{' or '.join(missing)} beside them")
    return found


def check(repo):
    readme = repo / "README.md"
    pages = [(readme, readme.read_text())]
    pages += [(p, p.read_text()) for p in sorted((repo / "docs").glob("*.md"))]
    found = problems(repo, readme.read_text(), pages)
    for page in (readme, repo / "docs" / "validation.md"):
        found += unsourced_figures(str(page.relative_to(repo)), page.read_text())
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    repo = Path(sys.argv[1]).resolve()
    planted_text = f"    {EXAMPLE}\n\n    {TESTS}\n\n    bash scripts/no_such_script.sh\n\n[x](docs/no_such_page.md)\n"
    planted = problems(repo, planted_text, [(repo / "README.md", planted_text)])
    if not any("no_such_script" in p for p in planted) or not any("no_such_page" in p for p in planted):
        print("the README check does not refuse a planted missing script and link")
        return 1
    table = "| case | time | R |\n|---|---|---|\n| planted | 1.4 s | 0.205 |\n"
    bare = unsourced_figures("planted", f"# T\n\n## Speed\n\n{table}")
    sourced = unsourced_figures("planted", f"# T\n\n## Speed\n\n    /usr/bin/python3 scripts/x.py\n\n"
                                           f"{table}\nRun on 2026-12-18.\n")
    if not bare or sourced:
        print("the README check does not refuse a planted figure without its command and date "
              "(or refuses one with them)")
        return 1
    found = check(repo)
    for p in found:
        print(p)
    print(f"README commands and links: {len(found)} problem(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
