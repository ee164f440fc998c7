#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing.
# apt-get runs only when something is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/package-status.sh"
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  package_installed "$p" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "Mailkeep needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Run this script as root, or install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Services that the packages bring must not start on install: the tests start their own.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"; chmod +x "$policy"; made_policy=1
fi
trap '[[ $made_policy == 1 ]] && rm -f "$policy"' EXIT
# (Waiting for the package manager's lock where another install holds it.)
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
