#!/bin/bash
# Runs msnav with standard error on a pseudo-terminal, as a user at a terminal runs it, so that the
# progress lines are drawn; standard output stays what it is. For the benchmarks' MSNAV:
#
#   MSNAV_REAL=build-bench/bin/msnav MSNAV=bench/on_terminal.sh bench/tree_commands.sh RUN
#
# The lines drawn go to /dev/null; standard input is /dev/null (script(1) would take the caller's, a
# loop's list of texts among them); the program's exit status is this script's.
set -eu
command=$(printf '%q ' "${MSNAV_REAL:?name the msnav to run}" "$@")
exec script -qec "$command >&3" /dev/null 3>&1 >/dev/null </dev/null
