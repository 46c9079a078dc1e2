#!/usr/bin/env bash
# Runs a command as if the machine had only the given processors: pinned to
# them (taskset), and with the processor count that the system reports to the
# program (get_nprocs, sysconf) set to their number, so that the demo and its
# tools make as many render workers as on such a machine. For measuring a
# 2-core figure on a larger machine; Chromium counts the processors it is
# pinned to by itself.
#   tools/on_cores.sh CPUS COMMAND [ARGUMENTS...]    e.g. tools/on_cores.sh 2,3 build/release/bench_frame 30
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: tools/on_cores.sh CPUS COMMAND [ARGUMENTS...]" >&2; exit 2; }
cpus=$1
shift
# nproc counts the processors the command is pinned to.
count=$(taskset -c "$cpus" nproc) || { echo "tools/on_cores.sh: no processors '$cpus'" >&2; exit 2; }
shim_dir=$(mktemp -d)
trap 'rm -rf "$shim_dir"' EXIT
cat >"$shim_dir/count.c" <<C
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>
int get_nprocs(void) { return $count; }
int get_nprocs_conf(void) { return $count; }
long sysconf(int name) {
  static long (*real)(int);
  if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF) return $count;
  if (!real) real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
  return real(name);
}
C
cc -shared -fPIC -O2 -o "$shim_dir/count.so" "$shim_dir/count.c" -ldl
LD_PRELOAD="$shim_dir/count.so" taskset -c "$cpus" "$@"
