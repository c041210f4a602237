"""Runs the Python and R examples of docs/analysis.md on a fresh demo run and compares what
they print with the output the page shows after each.

An example is a fenced block after a line "<!-- example: python -->" or "<!-- example: r -->";
the first fenced block after the next "<!-- output -->" line is what it prints. The examples
run in a temporary folder holding out/demo, the folder `sonotouch demo --out out/demo` wrote,
and out/study, the shipped example study's (`sonotouch study studies/example.json --out out/study`).
Debian's python3-pandas (for /usr/bin/python3) and r-base-core (Rscript); make test installs
both.

Usage: /usr/bin/python3 RunAnalysisExamples.py SONOTOUCH_EXE docs/analysis.md [--print]
(--print: show what each example prints instead of comparing, to update the page.)
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

RUNNERS = {"python": ["/usr/bin/python3", "-"], "r": ["Rscript", "-"]}


def Examples(text, path):
    lines = text.split("\n")
    out = []
    i = 0

    def Fence(start):
        """The fenced block starting at or after line `start`: (its text, the line after it)."""
        j = start
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        if j == len(lines):
            sys.exit(f"{path}:{start + 1}: expected a fenced block")
        k = j + 1
        while k < len(lines) and lines[k] != "```":
            k += 1
        if k == len(lines):
            sys.exit(f"{path}:{j + 1}: expected the fenced block to end")
        return "\n".join(lines[j + 1:k]) + "\n", k + 1, j + 1

    while i < len(lines):
        m = re.fullmatch(r"<!-- example: (\w+) -->", lines[i])
        if not m:
            i += 1
            continue
        lang = m.group(1)
        if lang not in RUNNERS:
            sys.exit(f"{path}:{i + 1}: expected an example of python or r, got {lang}")
        code, i, codeLine = Fence(i + 1)
        while i < len(lines) and lines[i] != "<!-- output -->":
            if lines[i].startswith("<!-- example:"):
                sys.exit(f"{path}:{i + 1}: expected <!-- output --> for the example at line {codeLine}")
            i += 1
        if i == len(lines):
            sys.exit(f"{path}:{codeLine}: expected <!-- output --> after the example")
        expected, i, _ = Fence(i + 1)
        out.append((lang, codeLine, code, expected))
    return out


def main():
    args = [a for a in sys.argv[1:] if a != "--print"]
    show = "--print" in sys.argv
    if len(args) != 2:
        sys.exit(__doc__)
    exe, doc = os.path.abspath(args[0]), args[1]
    examples = Examples(open(doc, encoding="utf-8").read(), doc)
    if not examples:
        sys.exit(f"{doc}: expected examples marked <!-- example: python --> or <!-- example: r -->")
    for lang, (command, *_rest) in RUNNERS.items():
        if shutil.which(command) is None and any(e[0] == lang for e in examples):
            sys.exit(f"{command} not found: run scripts/install-deps.sh with WITH_BROWSER=1 (make test does)")
    work = tempfile.mkdtemp(prefix="sonotouch-analysis-")
    failed = 0
    try:
        demo = subprocess.run([exe, "demo", "--out", "out/demo"], cwd=work, capture_output=True, text=True)
        if demo.returncode != 0:
            sys.exit(f"sonotouch demo exited {demo.returncode}: {demo.stderr}")
        example = os.path.join(os.path.dirname(os.path.abspath(doc)), "..", "studies", "example.json")
        study = subprocess.run([exe, "study", example, "--out", "out/study"], cwd=work, capture_output=True, text=True)
        if study.returncode != 0:
            sys.exit(f"sonotouch study exited {study.returncode}: {study.stderr}")
        for lang, line, code, expected in examples:
            run = subprocess.run(RUNNERS[lang], input=code, cwd=work, capture_output=True, text=True)
            where = f"{doc}:{line} ({lang})"
            if run.returncode != 0:
                print(f"{where}: exited {run.returncode}\n{run.stderr}")
                failed += 1
                continue
            if show:
                print(f"{where} prints:\n{run.stdout}")
                continue
            if run.stdout != expected:
                diff = difflib.unified_diff(expected.splitlines(True), run.stdout.splitlines(True), "the page shows", "the example prints")
                print(f"{where}: prints other than the page shows:\n" + "".join(diff))
                failed += 1
            else:
                print(f"{where}: prints what the page shows")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
