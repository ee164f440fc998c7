# Sourced by the set-up scripts: whether a Debian package is installed.
#
# dpkg-query prints a package's status once per installed architecture: a
# multiarch copy (the arm64 -dev packages of the cross check, say) doubles
# it. The copy that counts is the one for the architecture asked for: the
# build machine's own (or "all") for a plain name, the named one for
# "name:arch".
native_architecture=$(dpkg --print-architecture)

# True when the package is installed for the architecture that counts.
package_installed() {
  local name=${1%%:*} arch=$native_architecture
  [[ $1 == *:* ]] && arch=${1#*:}
  local lines
  lines=$(dpkg-query -W -f='${Architecture} ${Status}\n' "$name" 2>/dev/null) || return 1
  # (Read whole first: a grep -q that stops at the first line would cut the
  # pipe under a caller's pipefail.)
  grep -qE "^($arch|all) install ok installed\$" <<< "$lines"
}

# apt-get, waiting for the package manager's lock while another install holds
# it (a fresh machine's unattended upgrades at first boot), at most
# $apt_lock_wait seconds, and then going on. apt waits for dpkg's lock itself
# (DPkg::Lock::Timeout); for the lock of its lists (update) and of its
# downloads it does not (Debian 12's apt 2.6 refuses at once), so a refusal
# that names a lock is tried again, every few seconds, until the wait is over.
apt_lock_wait=${MAILKEEP_APT_LOCK_WAIT:-900}
apt_get() {  # apt-get's arguments...
  local deadline=$((SECONDS + apt_lock_wait)) told=0 errors code left
  errors=$(mktemp) || return 1
  while :; do
    left=$((deadline - SECONDS))
    ((left > 0)) || left=1
    # (Its failure is looked at here, under a caller's set -e too.)
    code=0
    apt-get -o DPkg::Lock::Timeout="$left" "$@" 2> "$errors" || code=$?
    if ((code != 0 && SECONDS < deadline)) && grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$errors"; then
      if ((!told)); then
        echo "Waiting for the package manager's lock, which another install holds (at most ${apt_lock_wait} s)..." >&2
        told=1
      fi
      sleep 3
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$code"
  done
}
