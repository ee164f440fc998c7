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
