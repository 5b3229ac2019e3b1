#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
# slurm-wlm and munge; munged gets a key of its own, made afresh in
# DIR/munge at each start (mungekey), so the system's key is not touched and
# munged checks every file as it would in production. Processes are tracked through /proc
# (proctrack/linuxproc) and tasks are not confined (task/none), so no cgroup
# setup is needed. The daemons listen on 127.0.0.1 only.
#
# DIR is trusted with root's daemons, so it must be root's alone: owned by
# root and writable by nobody else, as must every folder above it and the
# folders the daemons keep under it; otherwise the script refuses it. DIR and
# the folders above it must also be open to all (o+x) for munged's socket. Its
# files are made afresh (an old one is removed, never written through), and
# a process named in DIR/*.pid is stopped only when /proc shows it is that
# daemon started for DIR.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
action=$1
refuse() { echo "local-cluster: $*" >&2; exit 1; }

# A folder that only root can change: owned by root, not a symlink, not
# writable by group or others (a sticky /tmp above it is fine).
root_only() {
  local path=$1 owner mode
  [[ -L $path ]] && refuse "$path is a symlink"
  [[ -d $path ]] || refuse "$path is not a folder"
  owner=$(stat -c %u "$path")
  mode=$(stat -c %a "$path")
  [[ $owner -eq 0 ]] || refuse "$path belongs to user $owner, not root"
  if (( 8#$mode & 8#022 )) && ! { (( 8#$mode & 8#1000 )) && [[ $path != "$dir" ]]; }; then
    refuse "$path can be written by others (mode $mode)"
  fi
}

if [[ $action == start && ! -e $2 ]]; then
  mkdir -p -m 755 "$2"
fi
[[ -d $2 ]] || refuse "$2 is not a folder"
dir=$(cd "$2" && pwd -P)
# DIR and every folder above it: root's alone, and open for everyone to pass
# through (munged's socket is under DIR, and munged checks that).
check_path() {
  local path=$dir
  while true; do
    root_only "$path"
    (( 8#$(stat -c %a "$path") & 8#001 )) || refuse "munged needs $path open to all (chmod o+x)"
    [[ $path == / ]] && break
    path=$(dirname "$path")
  done
}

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

# Whether process $2 is daemon $1 started for this DIR: its program and the
# DIR path its command line names (the configuration or munge's socket).
is_ours() {
  local name=$1 pid=$2 words
  [[ $pid =~ ^[1-9][0-9]*$ && -r /proc/$pid/cmdline ]] || return 1
  words=$(tr '\0' '\n' <"/proc/$pid/cmdline")
  [[ $(basename "$(head -n 1 <<<"$words")") == "$name" ]] || return 1
  grep -qxF -e "$dir/slurm.conf" -e "--socket=$dir/munge/munge.socket" <<<"$words"
}

stop() {
  local name pid
  for name in slurmd slurmctld munged; do
    [[ -f $dir/$name.pid && ! -L $dir/$name.pid ]] || { rm -f "$dir/$name.pid"; continue; }
    pid=$(head -c 32 "$dir/$name.pid")
    if ! is_ours "$name" "$pid"; then
      [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null &&
        echo "local-cluster: process $pid is not the $name of $dir; left alone" >&2
    elif kill -0 "$pid" 2>/dev/null; then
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
  check_path
  stop  # what an earlier start in DIR left running
  local sub file
  for sub in state spool munge; do
    [[ -e $dir/$sub || -L $dir/$sub ]] || mkdir -m 700 "$dir/$sub"
    root_only "$dir/$sub"
  done
  chmod 755 "$dir/munge"  # munged wants its socket's folder open to every client
  # Every file the script or the daemons write in DIR is made afresh: an old
  # one (or a symlink in its place) is removed, and the new one is created
  # only where nothing is (noclobber: O_EXCL, so no symlink is followed).
  for file in slurm.conf munged.log slurmctld.log slurmd.log slurmctld.pidfile slurmd.pidfile \
      munged.pid slurmctld.pid slurmd.pid munge/munged.pid munge/munge.seed munge/munge.key; do
    rm -f "$dir/$file"
  done
  set -o noclobber
  for file in munged.log slurmctld.log slurmd.log; do : >"$dir/$file"; done
  mungekey --create --keyfile="$dir/munge/munge.key"

  local node ctld_port node_port cpus
  node=$(hostname -s)
  ctld_port=$(free_port)
  node_port=$(free_port "$ctld_port")
  # The node's hardware as slurmd sees it, so it registers without a mismatch.
  cpus=$(slurmd -C | head -1 | sed -e 's/^NodeName=[^ ]* //' -e 's/ RealMemory=[0-9]*//')

  munged --foreground --socket="$dir/munge/munge.socket" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/munged.log" \
    --seed-file="$dir/munge/munge.seed" --key-file="$dir/munge/munge.key" \
    >>"$dir/munged.log" 2>&1 &
  echo $! >"$dir/munged.pid"

  cat >"$dir/slurm.conf" <<EOF
ClusterName=corvanic-local
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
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
