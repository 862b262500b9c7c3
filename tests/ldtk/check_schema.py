#!/usr/bin/env python3
"""Checks level projects used by the tests against the editor's published schema (Draft 7).

    check_schema.py SCHEMA PROJECT...
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1]) as f:
        validator = jsonschema.Draft7Validator(json.load(f))
    failures = 0
    for path in sys.argv[2:]:
        with open(path) as f:
            project = json.load(f)
        for e in sorted(validator.iter_errors(project), key=lambda e: list(e.absolute_path)):
            print(f"{path}: {'/'.join(str(p) for p in e.absolute_path)}: {e.message[:200]}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
