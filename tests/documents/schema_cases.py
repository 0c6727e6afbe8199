"""What both document checks share: each document validated against its schema, and one fault per
schema that the schema must catch."""

import copy
import json
import sys

import jsonschema


def drop(key):
    return lambda d: d.pop(key)


def set_to(key, value):
    return lambda d: d.__setitem__(key, value)


def validator(schema_dir, name):
    with open(f"{schema_dir}/{name}.json", encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    return jsonschema.Draft7Validator(schema)


def check_cases(schema_dir, cases, faults):
    """cases: schema name -> documents; faults: schema name -> changes of its first document, each of
    which the schema must refuse. Exits with every failure, or prints the count."""
    failures = []
    for name, documents in cases.items():
        check = validator(schema_dir, name)
        for doc in documents:
            for error in check.iter_errors(doc):
                failures.append(f"{name}: {error.message} at {list(error.path)}")
        for k, fault in enumerate(faults[name]):
            broken = copy.deepcopy(documents[0])
            fault(broken)
            if check.is_valid(broken):
                failures.append(f"{name}: the schema accepts fault {k}")
    if failures:
        sys.exit("\n".join(failures))
    print(f"{sum(len(d) for d in cases.values())} documents valid, every fault caught")
