#!/usr/bin/env bash
# The set-up's package check (scripts/install-packages.sh), run as it is with
# stand-ins for dpkg-query, apt-get and id on the PATH: an installed package
# is found installed whatever other architectures' copies are beside it, and
# apt-get runs only for what is really missing.
set -uo pipefail
source=${1:?the source folder}
script=$source/scripts/install-packages.sh
native=$(dpkg --print-architecture)
other=arm64
[[ $native == arm64 ]] && other=amd64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t listed < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$source/scripts/packages.txt" | grep -v '^$')

passed=0 failed=0
check() {  # what, condition...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}

# stand-ins: dpkg-query answers from $work/status (lines "name arch status"),
# apt-get notes its call, id says the user named by $work/uid.
mkdir -p "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
name=${!#}
found=0
while read -r n arch status; do
  [[ $n == "$name" ]] || continue
  printf '%s %s\n' "$arch" "$status"; found=1
done < "$STUB_DIR/status"
((found)) || { echo "dpkg-query: no packages found matching $name" >&2; exit 1; }
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >> "$STUB_DIR/apt-calls"
STUB
cat > "$work/bin/id" <<'STUB'
#!/usr/bin/env bash
[[ $1 == -u ]] && { cat "$STUB_DIR/uid"; exit 0; }
exec /usr/bin/id "$@"
STUB
chmod +x "$work/bin/"*

run() {  # uid: runs the check with the stand-ins; sets out and code
  echo "$1" > "$work/uid"
  rm -f "$work/apt-calls"
  out=$(STUB_DIR=$work PATH="$work/bin:$PATH" bash "$script" 2>&1)
  code=$?
}

# Every listed package installed, each for the machine's own architecture
# (or for all), half of them with another architecture's copy as well.
: > "$work/status"
i=0
for p in "${listed[@]}"; do
  arch=$native
  ((i % 5 == 4)) && arch=all
  echo "$p $arch install ok installed" >> "$work/status"
  ((i % 2 == 0)) && [[ $arch != all ]] && echo "$p $other install ok installed" >> "$work/status"
  i=$((i + 1))
done
for user in 0 1000; do
  run $user
  check "all installed, some doubled, as uid $user: exit 0 (got $code: $out)" test "$code" -eq 0
  check "all installed, some doubled, as uid $user: no apt-get" test ! -e "$work/apt-calls"
done

# The machine's own copy of one package missing while another
# architecture's copy is there: that package is missing, and only that one.
gone=${listed[0]}
grep -v "^$gone $native " "$work/status" > "$work/status.new"
mv "$work/status.new" "$work/status"
grep -q "^$gone $other " "$work/status" || echo "$gone $other install ok installed" >> "$work/status"
echo "$gone $native deinstall ok config-files" >> "$work/status"
run 1000
check "only another architecture's copy, as a user: exit 1" test "$code" -eq 1
check "only another architecture's copy, as a user: names it ($out)" grep -q "^  $gone\$" <<< "$out"
check "only another architecture's copy, as a user: no apt-get" test ! -e "$work/apt-calls"

# Another install holds the package manager's lock (a fresh machine's
# unattended upgrades): apt-get refuses twice, naming the lock, and the
# set-up waits and goes on; apt is asked to wait for dpkg's lock itself.
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >> "$STUB_DIR/apt-calls"
refused=$(cat "$STUB_DIR/refusals" 2>/dev/null || echo 0)
if ((refused < ${STUB_REFUSE:-0})); then
  echo $((refused + 1)) > "$STUB_DIR/refusals"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
STUB
rm -f "$work/refusals"
echo "$gone $other install ok installed" >> "$work/status"
STUB_REFUSE=2 run 0
check "lock held twice: exit 0 (got $code: $out)" test "$code" -eq 0
check "lock held twice: says it waits ($out)" grep -q "Waiting for the package manager's lock" <<< "$out"
check "lock held twice: update asked three times, then install" \
  test "$(grep -c ' update ' "$work/apt-calls")" -eq 3 -a "$(grep -c ' install ' "$work/apt-calls")" -eq 1
check "lock held twice: apt waits for dpkg's lock" grep -q -- '-o DPkg::Lock::Timeout=[0-9]' "$work/apt-calls"
# A lock never let go: the wait is bounded, and apt's refusal is shown.
rm -f "$work/refusals"
STUB_REFUSE=1000 MAILKEEP_APT_LOCK_WAIT=4 run 0
check "lock never let go: fails (got $code)" test "$code" -ne 0
check "lock never let go: apt's refusal shown ($out)" grep -q "Could not get lock" <<< "$out"

# The real apt-get of this machine, on lists and a package state of the
# test's own: with the lock of the lists, then dpkg's, held by another
# process at the start, update and install wait for it and succeed.
if command -v python3 > /dev/null; then
  apt=$work/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/repo" "$apt/parts"
  : > "$apt/status"
  : > "$apt/repo/Packages"
  echo "deb [trusted=yes] file:$apt/repo ./" > "$apt/sources.list"
  options=(-o Dir::State::Lists="$apt/lists" -o Dir::State::status="$apt/status" -o Dir::Cache="$apt/cache"
           -o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts="$apt/parts")
  for lock in lists/lock lock-frontend; do
    rm -f "$work/held"
    python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(4)' "$apt/$lock" "$work/held" &
    holder=$!
    for _ in $(seq 1200); do [[ -e $work/held ]] && break; sleep 0.1; done
    what=update
    [[ $lock == lock-frontend ]] && what=install
    alive=0
    kill -0 "$holder" 2> /dev/null && alive=1
    out=$(source "$source/scripts/package-status.sh"; apt_get "${options[@]}" "$what" -y -qq 2>&1)
    code=$?
    wait "$holder"
    check "real apt, $lock held: $what exit 0 (got $code: $out)" test "$code" -eq 0
    [[ $lock == lists/lock ]] &&
      check "real apt, $lock held: says it waits ($out)" grep -q "Waiting for the package manager's lock" <<< "$out"
    check "real apt, $lock held: still held when apt began" test "$alive" -eq 1
  done
fi

# This machine as it is: the test's own set-up installed everything, so
# nothing is missing, whichever other architectures the machine has.
rm -f "$work/apt-calls"
out=$(STUB_DIR=$work PATH="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" bash -c "rm -f '$work/bin/dpkg-query' '$work/bin/id'; bash '$script'" 2>&1)
code=$?
check "this machine: exit 0 (got $code: $out)" test "$code" -eq 0
check "this machine: no apt-get" test ! -e "$work/apt-calls"

echo "$passed passed, $failed failed"
((failed == 0))
