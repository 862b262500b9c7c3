#!/usr/bin/env python3
"""Runs a benchmark program with --benchmark_format=FORMAT (json or csv) and checks that its standard
output reads as FORMAT and lists the cases NAMES (comma-separated), while the program's own lines,
starting with PREFIX, go to standard error.

Usage: check_report_format.py FORMAT NAMES PREFIX PROGRAM [ARGS...]
"""
import csv
import io
import json
import subprocess
import sys


def main():
    fmt, names, prefix, *command = sys.argv[1:]
    run = subprocess.run(command + [f"--benchmark_format={fmt}"], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{command[0]} failed ({run.returncode}):\n{run.stderr}")
    try:
        if fmt == "json":
            found = [case["name"] for case in json.loads(run.stdout)["benchmarks"]]
        else:
            rows = list(csv.DictReader(io.StringIO(run.stdout)))
            found = [row["name"] for row in rows]
    except (ValueError, KeyError) as e:
        sys.exit(f"standard output is not {fmt} ({e}):\n{run.stdout}")
    missing = [n for n in names.split(",") if n not in found]
    if missing:
        sys.exit(f"cases {missing} missing from the {fmt} output, which lists {found}")
    if not any(line.startswith(prefix) for line in run.stderr.splitlines()):
        sys.exit(f"no line starting with {prefix!r} on standard error:\n{run.stderr}")
    print(f"{fmt} output lists {found}; the program's lines are on standard error")


if __name__ == "__main__":
    main()
