#!/usr/bin/python3
"""The README's commands for a fresh machine still name what the repository has.

    check_readme.py REPO

README.md shows its commands as indented code lines. Every such line that runs a script of the
repository (`bash scripts/x.sh`, `/usr/bin/python3 scripts/y.py`, `.ci/run`) must name a file that
exists, and a shell script must pass `bash -n`; the README must show the example command and the
test command, and `.ci/run` must run that same test command. Every relative link of README.md and
of the pages under docs/ must lead to a file of the repository.

Before the real check, the checker is run on a planted README that names a script the repository
does not have and a link to a missing page, and must refuse both.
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


def check(repo):
    readme = repo / "README.md"
    pages = [(readme, readme.read_text())]
    pages += [(p, p.read_text()) for p in sorted((repo / "docs").glob("*.md"))]
    return problems(repo, readme.read_text(), pages)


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
    found = check(repo)
    for p in found:
        print(p)
    print(f"README commands and links: {len(found)} problem(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
