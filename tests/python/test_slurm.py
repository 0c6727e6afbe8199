"""The workflow on a real Slurm cluster of one node on this machine: munged, slurmctld and slurmd (Debian's
munge and slurm-wlm) started by the test in a folder of its own, on free ports of the loopback address,
and stopped after. Every job goes through sbatch and the scheduler; the results are those of a local run.
A cluster that does not come up fails the test with the daemons' own words, within a bounded time."""

import ctypes
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import time

import pytest

from helpers import WORKFLOW, snakemake

DAEMONS = ["munged", "slurmctld", "slurmd", "sbatch", "sinfo", "scontrol"]
NODE = "msnav-node"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tail(path, lines=15):
    path = pathlib.Path(path)
    if not path.exists():
        return f"({path.name}: nothing written)"
    return f"{path.name}:\n" + "\n".join(path.read_text(errors="replace").splitlines()[-lines:])


def wait_until(what, ready, seconds, logs):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ready():
            return
        time.sleep(0.2)
    pytest.fail(f"the test cluster did not start: {what} within {seconds} s\n" + "\n".join(map(tail, logs)),
                pytrace=False)


def end_with_this_process():
    """In a daemon's child before it runs: the daemon gets SIGTERM when the test's process ends, even
    when it is killed before its teardown."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def slurm_conf(folder, host, ports, munge_socket):
    return f"""ClusterName=msnavtest
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={ports[0]}
SlurmdPort={ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket={munge_socket}
CredType=cred/munge
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
NodeName={NODE} NodeHostname={host} NodeAddr=127.0.0.1 CPUs=4 RealMemory=4000 State=UNKNOWN
PartitionName=msnav Nodes={NODE} Default=YES MaxTime=INFINITE State=UP
"""


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """The environment in which sbatch and its kind reach the test cluster."""
    missing = [name for name in DAEMONS if shutil.which(name) is None and not os.path.exists(f"/usr/sbin/{name}")]
    if missing:
        pytest.fail(f"{', '.join(missing)} not installed (Debian: slurm-wlm, munge; scripts/setup.sh)", pytrace=False)
    if os.geteuid() != 0:
        pytest.fail("the test cluster's daemons run as root here: run this test as root", pytrace=False)
    folder = tmp_path_factory.mktemp("slurm")
    (folder / "state").mkdir()
    (folder / "spool").mkdir()
    key = folder / "munge.key"
    key.write_bytes(os.urandom(1024))
    key.chmod(0o400)
    munge_socket = folder / "munge.socket"
    conf = folder / "slurm.conf"
    conf.write_text(slurm_conf(folder, socket.gethostname(), (free_port(), free_port()), munge_socket))
    env = dict(os.environ, SLURM_CONF=str(conf))
    sbin = lambda name: shutil.which(name) or f"/usr/sbin/{name}"  # noqa: E731
    logs = [folder / "munged.log", folder / "slurmctld.log", folder / "slurmd.log"]
    started = []

    def start(*command):
        log = open(folder / f"{pathlib.Path(command[0]).name}.out", "w")
        started.append(
            subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=folder,
                             preexec_fn=end_with_this_process)
        )

    try:
        # In the foreground, so that each is a child of this process, stopped by its own id.
        start(sbin("munged"), "--foreground", "--force", f"--key-file={key}", f"--socket={munge_socket}",
              f"--pid-file={folder / 'munged.pid'}", f"--log-file={logs[0]}", f"--seed-file={folder / 'munge.seed'}")
        wait_until("munged made its socket", munge_socket.exists, 20, logs)
        start(sbin("slurmctld"), "-D", "-f", str(conf))
        start(sbin("slurmd"), "-D", "-f", str(conf), "-N", NODE)

        def idle():
            for daemon in started:
                if daemon.poll() is not None:
                    pytest.fail(f"the test cluster did not start: {daemon.args[0]} ended ({daemon.returncode})\n"
                                + "\n".join(map(tail, logs + [folder / f"{pathlib.Path(daemon.args[0]).name}.out"])),
                                pytrace=False)
            done = subprocess.run(["sinfo", "-h", "-n", NODE, "-o", "%T"], env=env, capture_output=True, text=True,
                                  timeout=10)
            return done.stdout.strip() == "idle"

        wait_until("the node was idle", idle, 60, logs)
        yield env, folder
    finally:
        subprocess.run(["scontrol", "shutdown"], env=env, capture_output=True, timeout=20)
        for daemon in reversed(started):
            try:
                daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                daemon.terminate()
                try:
                    daemon.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    daemon.kill()
                    daemon.wait()


def results_of(out):
    """Every file of results/ by its path in there, with its bytes."""
    root = out / "results"
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()}


def test_the_workflow_on_a_real_slurm_gives_what_a_local_run_gives(cluster, runs, sample, tmp_path):
    env, folder = cluster
    cohort = tmp_path / "runs"
    subprocess.run([os.environ["MSNAV_MAKE_RUNS"], str(cohort), "--cohort", "2"], check=True)
    shutil.copy(sample, cohort / "sample run.mzML")
    shutil.copy(runs["small"], cohort / "it's $(touch INJECTED).mzML")  # a name the job's shell must not run
    sound = len(list(cohort.iterdir()))
    local, cluster_out = tmp_path / "local", tmp_path / "cluster"
    snakemake("--profile", str(WORKFLOW / "profiles" / "local"), "--config", f"runs={cohort}",
              "--directory", str(local), cwd=tmp_path)
    snakemake("--profile", str(WORKFLOW / "profiles" / "slurm"), "--latency-wait", "10",
              "--config", f"runs={cohort}", "--directory", str(cluster_out), cwd=tmp_path, env=env, timeout=240)
    assert results_of(cluster_out) == results_of(local)
    assert not list(tmp_path.rglob("INJECTED"))
    # Every job but the options of each run went through the scheduler, and each left its log.
    jobs = 2 * sound + 2
    assert allocations(folder) == jobs
    assert len(list((cluster_out / "logs" / "slurm").glob("*.log"))) == jobs

    # A run cut short fails on the cluster as it does here (tried twice, as the profile says): the
    # others' results are all there, and the failure ends the workflow instead of being waited for.
    data = runs["small"].read_bytes()
    (cohort / "cut.mzML").write_bytes(data[: len(data) // 3])
    failed = {}
    for profile, out in (("local", local), ("slurm", cluster_out)):
        extra = ["--latency-wait", "10"] if profile == "slurm" else []
        done = snakemake("--profile", str(WORKFLOW / "profiles" / profile), *extra, "--config", f"runs={cohort}",
                         "--directory", str(out), cwd=tmp_path, env=env, check=False, timeout=240)
        assert done.returncode != 0, done.stdout + done.stderr
        failed[profile] = (out / "logs" / "cut" / "documents.log").read_text()
    assert failed["slurm"] == failed["local"] and failed["local"].startswith("msnav: cannot read run")
    assert results_of(cluster_out) == results_of(local)
    assert allocations(folder) == jobs + 2 * 2


def allocations(folder):
    return (folder / "slurmctld.log").read_text().count("sched: Allocate JobId=")


@pytest.mark.parametrize(
    "script,cancel,state",
    [
        ("true", False, "success"),
        ("exit 3", False, "failed"),
        ("sleep 60", True, "failed"),
        ("sleep 60", False, "running"),
    ],
)
def test_the_status_command_reports_what_slurm_says(cluster, tmp_path, script, cancel, state):
    """The profile's status command, on jobs that end well, fail, are cancelled or still run."""
    env, _ = cluster
    status = [str(WORKFLOW / "profiles" / "slurm" / "status.py")]
    job = subprocess.run(["sbatch", "--parsable", f"--output={tmp_path}/%j.log", "--wrap", script], env=env,
                         capture_output=True, text=True, check=True, timeout=20).stdout.strip()
    if cancel:
        subprocess.run(["scancel", job.split(";")[0]], env=env, check=True, timeout=20)
    deadline = time.monotonic() + 30
    said = "running"
    while time.monotonic() < deadline:
        said = subprocess.run(status + [job], env=env, capture_output=True, text=True, check=True).stdout.strip()
        if said != "running" or state == "running":
            break
        time.sleep(0.3)
    assert said == state
    if state == "running":
        subprocess.run(["scancel", job], env=env, timeout=20)
    bad = subprocess.run(status + ["1; touch INJECTED"], env=env, capture_output=True, text=True, cwd=tmp_path)
    assert bad.returncode == 2 and "usage" in bad.stderr and not (tmp_path / "INJECTED").exists()
