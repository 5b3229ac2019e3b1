#!/usr/bin/env bash
# A Slurm cluster of one node on this machine, for trying the job scripts and
# for the test that runs them: munged, slurmctld and slurmd with their own
# configuration, state, spool, logs and sockets under DIR and their own
# ports, so nothing of the system's own Slurm or munge is touched.
#
#   cluster/local-cluster.sh start DIR   start the daemons; prints the
#                                        SLURM_CONF line to use them
#   cluster/local-cluster.sh stop DIR    stop every daemon started in DIR,
#                                        each by its process id
#
# Needs root (slurmd runs jobs as their users) and the Debian packages
# slurm-wlm and munge; munged uses the key the package installed
# (/etc/munge/munge.key). Processes are tracked through /proc
# (proctrack/linuxproc) and tasks are not confined (task/none), so no cgroup
# setup is needed.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)

# Ports nobody listens on (checked in /proc/net/tcp and tcp6).
port_in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" 'NR > 1 && $4 == "0A" && substr($2, length($2) - 4) == p { found = 1 }
                    END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 30000))
    if ! port_in_use "$port" && [[ $port != "${1:-}" ]]; then echo "$port"; return; fi
  done
  echo "local-cluster: no free port found" >&2
  exit 1
}

# Prints the log of each daemon, for a start that failed.
show_logs() {
  for log in munged slurmctld slurmd; do
    if [[ -f $dir/$log.log ]]; then
      echo "---- $dir/$log.log" >&2
      tail -n 40 "$dir/$log.log" >&2
    fi
  done
}

stop() {
  local name pid
  for name in slurmd slurmctld munged; do
    [[ -f $dir/$name.pid ]] || continue
    pid=$(cat "$dir/$name.pid")
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/$name.pid"
  done
}

start() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "local-cluster: the daemons need root" >&2
    exit 1
  fi
  for tool in munged slurmctld slurmd; do
    command -v "$tool" >/dev/null || { echo "local-cluster: $tool is not installed (scripts/setup installs it)" >&2; exit 1; }
  done
  stop  # what an earlier start in DIR left running
  mkdir -p "$dir/state" "$dir/spool" "$dir/munge"
  chmod 700 "$dir/munge"

  local node ctld_port node_port cpus
  node=$(hostname -s)
  ctld_port=$(free_port)
  node_port=$(free_port "$ctld_port")
  # The node's hardware as slurmd sees it, so it registers without a mismatch.
  cpus=$(slurmd -C | head -1 | sed -e 's/^NodeName=[^ ]* //' -e 's/ RealMemory=[0-9]*//')

  munged --force --foreground --socket="$dir/munge/munge.socket" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/munged.log" \
    --seed-file="$dir/munge/munge.seed" --key-file=/etc/munge/munge.key \
    >>"$dir/munged.log" 2>&1 &
  echo $! >"$dir/munged.pid"

  cat >"$dir/slurm.conf" <<EOF
ClusterName=corvanic-local
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
MpiDefault=none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
ReturnToService=2
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pidfile
SlurmdPidFile=$dir/slurmd.pidfile
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
MaxArraySize=10001
NodeName=$node NodeAddr=127.0.0.1 $cpus State=UNKNOWN
PartitionName=local Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf

  # munged first: the Slurm daemons authenticate through it.
  for _ in $(seq 50); do [[ -S $dir/munge/munge.socket ]] && break; sleep 0.1; done
  if [[ ! -S $dir/munge/munge.socket ]]; then
    echo "local-cluster: munged did not start" >&2; show_logs; stop; exit 1
  fi
  slurmctld -D -i -f "$dir/slurm.conf" >>"$dir/slurmctld.log" 2>&1 &
  echo $! >"$dir/slurmctld.pid"
  slurmd -D -f "$dir/slurm.conf" -N "$node" >>"$dir/slurmd.log" 2>&1 &
  echo $! >"$dir/slurmd.pid"

  # Up once the node takes jobs.
  local state=""
  for _ in $(seq 120); do
    state=$(sinfo -h -N -o '%T' 2>/dev/null | head -1 || true)
    [[ $state == idle* || $state == mixed* || $state == allocated* ]] && break
    for name in munged slurmctld slurmd; do
      if ! kill -0 "$(cat "$dir/$name.pid")" 2>/dev/null; then
        echo "local-cluster: $name ended" >&2; show_logs; stop; exit 1
      fi
    done
    sleep 0.25
  done
  if [[ $state != idle* && $state != mixed* && $state != allocated* ]]; then
    echo "local-cluster: the node did not come up (state '${state:-none}')" >&2
    show_logs; stop; exit 1
  fi
  echo "export SLURM_CONF=$dir/slurm.conf"
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
