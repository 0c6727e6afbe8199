#!/usr/bin/env python3
"""The state of a Slurm job as snakemake's --cluster-status asks for it: one line, running, success or
failed. Without it snakemake learns that a job ended only from the job script itself, and waits for ever
for a job that Slurm ended before or while its script ran (a time limit, the memory limit, a node that
failed, a log file that could not be opened).

    status.py JOBID      (JOBID as sbatch --parsable printed it: "123" or "123;cluster")

The controller's view first (scontrol, which knows a job for some minutes after it ended), then the
accounting's (sacct, where the site keeps one). A controller that cannot be reached is "running", so
that snakemake asks again."""

import re
import subprocess
import sys

# Slurm's job states that are not over yet; COMPLETED is success and every other state a failure.
RUNNING = {
    "PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED", "REQUEUE_FED", "REQUEUE_HOLD",
    "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED", "RESV_DEL_HOLD", "POWER_UP_NODE",
}


def verdict(state):
    state = state.split()[0].rstrip("+") if state.strip() else ""
    if state == "COMPLETED":
        return "success"
    return "running" if state in RUNNING else "failed"


def main(argv):
    if len(argv) != 2 or not re.fullmatch(r"\d+(;\S*)?", argv[1]):
        print("usage: status.py JOBID (the job id sbatch --parsable printed)", file=sys.stderr)
        return 2
    job = argv[1].split(";", 1)[0]
    shown = subprocess.run(["scontrol", "show", "job", "-o", job], capture_output=True, text=True)
    found = re.search(r"\bJobState=(\S+)", shown.stdout)
    if shown.returncode == 0 and found:
        print(verdict(found.group(1)))
        return 0
    if "Invalid job id" not in shown.stderr:
        print(f"status.py: job {job}: {shown.stderr.strip() or 'no answer from the controller'}", file=sys.stderr)
        print("running")
        return 0
    accounted = subprocess.run(["sacct", "-n", "-X", "-P", "-j", job, "-o", "State"], capture_output=True, text=True)
    states = accounted.stdout.split()
    if accounted.returncode == 0 and states:
        print(verdict(states[0]))
        return 0
    # Neither the controller nor an accounting knows the job any more: whether it succeeded cannot be
    # told, and its outputs are not to be trusted.
    print(f"status.py: job {job}: not known to the controller or the accounting", file=sys.stderr)
    print("failed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
