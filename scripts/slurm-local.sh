#!/usr/bin/env bash
# A single-node Slurm cluster for the tests, from Debian's slurmctld, slurmd and munge, with
# everything (configuration, munge key, state, logs) in a fresh temporary folder:
#   eval "$(scripts/slurm-local.sh start)"   # starts it; prints the exports its clients need
#   scripts/slurm-local.sh stop DIR          # stops the daemons started in DIR, removes DIR
#   scripts/slurm-local.sh run COMMAND...    # starts it, runs COMMAND with its exports, stops it
# `start` prints `export SLURM_CONF=...; export SONOTOUCH_SLURM_DIR=...` on stdout; its own
# messages go to stderr. Run as root (CI) or as the user the jobs run as.
set -euo pipefail

start() {
  for tool in slurmctld slurmd munged mungekey sinfo; do
    command -v "$tool" >/dev/null || { echo "slurm-local: $tool is missing (WITH_SLURM=1 scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
  local dir user host cpus port
  dir=$(mktemp -d "${TMPDIR:-/tmp}/sonotouch-slurm.XXXXXX")
  chmod 700 "$dir"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
  chmod 700 "$dir/munge"
  user=$(id -un)
  host=$(hostname -s)
  cpus=$(nproc)
  # Ports of its own, so that it meets no other cluster on the machine.
  port=$(( 20000 + RANDOM % 20000 ))

  mungekey --create --keyfile="$dir/munge/munge.key" >&2
  chmod 400 "$dir/munge/munge.key"
  munged --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
         --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" \
         $( [ "$(id -u)" -eq 0 ] && echo --force ) >&2

  cat > "$dir/slurm.conf" <<CONF
ClusterName=sonotouch-test
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$(( port + 1 ))
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MaxArraySize=100001
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -f "$SLURM_CONF" >&2
  slurmd -f "$SLURM_CONF" >&2
  for _ in $(seq 1 100); do
    if sinfo -h -o %t 2>/dev/null | grep -qE '^(idle|mix|alloc)'; then
      echo "slurm-local: a single-node cluster runs in $dir" >&2
      echo "export SLURM_CONF='$dir/slurm.conf'; export SONOTOUCH_SLURM_DIR='$dir'"
      return 0
    fi
    sleep 0.2
  done
  echo "slurm-local: the node did not come up; logs in $dir" >&2
  sinfo >&2 || true
  tail -n 20 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
  stop "$dir"
  exit 1
}

stop() {
  local dir=${1:?usage: slurm-local.sh stop DIR}
  case "$dir" in */sonotouch-slurm.*) ;; *) echo "slurm-local: $dir is not a folder start made" >&2; exit 1 ;; esac
  for pidfile in "$dir/slurmd.pid" "$dir/slurmctld.pid" "$dir/munge/munged.pid"; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}

run() {
  [ $# -gt 0 ] || { echo "usage: $0 run COMMAND..." >&2; exit 2; }
  eval "$(start)"
  # Stopped however the command ends.
  trap 'stop "$SONOTOUCH_SLURM_DIR"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  "$@"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 start | stop DIR | run COMMAND..." >&2; exit 2 ;;
esac
