"""cmake --install puts the package into the prefix's Python site folder, where the interpreter imports
it without the build tree: the module finds the installed libraries through its own RPATH."""

import os
import pathlib
import subprocess
import sys


def test_the_installed_package_runs_from_the_prefix(tmp_path, sample):
    build = os.environ["MSNAV_BINARY_DIR"]
    prefix = tmp_path / "prefix with blank"
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", build, "--prefix", str(prefix)],
                   check=True, capture_output=True)
    (package,) = prefix.glob("lib/python3*/*-packages/msnav")
    assert sorted(p.name for p in package.iterdir() if not p.name.startswith("_core")) == [
        "__init__.py", "__init__.pyi", "py.typed"]
    script = """
import msnav, sys
with msnav.Run(sys.argv[1]) as run:
    print(msnav.__file__)
    print(len(run.filters()), run.spectrum("Composite spectrum MS3 788.90,650.40").kind)
print("\\n".join(sorted({line.split(maxsplit=5)[5].strip() for line in open("/proc/self/maps") if "libmsnav" in line})))
"""
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(package.parent)
    done = subprocess.run([sys.executable, "-c", script, str(sample)], capture_output=True, text=True,
                          env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == str(package / "__init__.py")
    assert lines[1] == "18 composite"
    libraries = lines[2:]
    assert libraries and all(pathlib.Path(lib).is_relative_to(prefix) for lib in libraries), libraries
