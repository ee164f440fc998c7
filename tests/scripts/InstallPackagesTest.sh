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

# This machine as it is: the test's own set-up installed everything, so
# nothing is missing, whichever other architectures the machine has.
rm -f "$work/apt-calls"
out=$(STUB_DIR=$work PATH="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" bash -c "rm -f '$work/bin/dpkg-query' '$work/bin/id'; bash '$script'" 2>&1)
code=$?
check "this machine: exit 0 (got $code: $out)" test "$code" -eq 0
check "this machine: no apt-get" test ! -e "$work/apt-calls"

echo "$passed passed, $failed failed"
((failed == 0))
