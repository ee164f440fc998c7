#!/usr/bin/env bash
# The main window's shape, measured from the source with Universal Ctags
# (Debian package universal-ctags), for comparing before and after a change:
# - TfrmMain's functions: each declaration in app/MainForm.h once;
# - the lines of their bodies, in the header and app/MainForm*.cpp;
# - the header's data members, public and not;
# - how often the tests read a member of the window: `window->X`,
#   `frmMain->X`, and `window.X` where a test holds the window by reference,
#   X one of TfrmMain's own members (not one QMainWindow brings);
# - who reaches into the window: friend declarations in app/MainForm.h,
#   includes of app/MainForm.h from the controls' base, TfrmMain's public
#   slots;
# - the "busy" rule written outside the command rules model
#   (app/models/CommandRules): calls of ProgramBusy(), BusyBesidesUpdateCheck()
#   or Busy() in app/ (the window's tests and benchmarks not counted);
# - calls of the mail's record files (TInboxFile, TUidlFile) in
#   app/MainForm*.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
tags() { ctags --c++-kinds=+p --fields=+aSneK --extras=-F --output-format=u-ctags -f - "$@"; }
own=$(mktemp); trap 'rm -f "$own"' EXIT
tags app/MainForm.h app/MainForm*.cpp |
  awk -F'\t' '{scope = ""; kind = $4; access = ""; sig = ""; end = ""; line = ""
    for (i = 5; i <= NF; i++) {
      if ($i ~ /^class:/) scope = substr($i, 7)
      else if ($i ~ /^access:/) access = substr($i, 8)
      else if ($i ~ /^signature:/) sig = substr($i, 11)
      else if ($i ~ /^end:/) end = substr($i, 5)
      else if ($i ~ /^line:/) line = substr($i, 6)
    }
    if (scope == "TfrmMain" || scope == "app::TfrmMain") print $1 "\t" kind "\t" access "\t" sig "\t" line "\t" end "\t" $2 }' >"$own"
functions=$(awk -F'\t' '$7 == "app/MainForm.h" && $2 ~ /^(function|prototype|slot|signal)$/ {print $5}' "$own" | sort -u | wc -l)
body_lines=$(awk -F'\t' '$2 == "function" && $6 != "" {n += $6 - $5 + 1} END {print n + 0}' "$own")
defined_in_cpp=$(awk -F'\t' '$2 == "function" && $7 ~ /\.cpp$/' "$own" | wc -l)
public_data=$(awk -F'\t' '$7 == "app/MainForm.h" && $2 == "member" && $3 == "public"' "$own" | wc -l)
private_data=$(awk -F'\t' '$7 == "app/MainForm.h" && $2 == "member" && $3 != "public"' "$own" | wc -l)
names=$(awk -F'\t' '{print $1}' "$own" | sort -u)
reads=$( { grep -rhoE '\b(window|frmMain)->[A-Za-z_][A-Za-z0-9_]*' tests | sed 's/.*->//'
           grep -rlE 'TfrmMain&[[:space:]]+window\b' tests | xargs -r grep -hoE '\bwindow\.[A-Za-z_][A-Za-z0-9_]*' | sed 's/.*\.//'; } |
         grep -Fxf <(echo "$names") | wc -l)
echo "TfrmMain functions: $functions ($defined_in_cpp defined in app/MainForm*.cpp)"
echo "TfrmMain function body lines: $body_lines"
echo "MainForm files: $(ls app/MainForm*.cpp | wc -l) .cpp, $(cat app/MainForm*.cpp | wc -l) lines; header $(wc -l <app/MainForm.h) lines"
echo "TfrmMain data members: $public_data public, $private_data not public"
echo "test reads of window members: $reads"
friends=$(grep -cE '^[[:space:]]*friend[[:space:]]' app/MainForm.h || true)
base_includes=$(cat app/MainWindowControls.h app/MainWindowControls.cpp | grep -cE '#include[[:space:]]+"app/MainForm\.h"' || true)
public_slots=$(awk '/^[[:space:]]*(public|protected|private)([[:space:]]+(slots|Q_SLOTS))?:/ {in_slots = ($0 ~ /public[[:space:]]+(slots|Q_SLOTS):/); next}
                    in_slots && /^[[:space:]]*[A-Za-z_][A-Za-z0-9_:<>,* &]*[[:space:]]+[A-Za-z_][A-Za-z0-9_]*\(/ {n++}
                    /^};/ {in_slots = 0} END {print n + 0}' app/MainForm.h)
busy_uses=$(grep -rnoE '\b(ProgramBusy|BusyBesidesUpdateCheck|Busy)\(\)' app --include=*.cpp --include=*.h |
            grep -v '^app/models/CommandRules\.' | grep -vE 'bool (ProgramBusy|BusyBesidesUpdateCheck|Busy)\(\)' | wc -l)
record_calls=$(cat app/MainForm*.cpp | grep -cE '\bT(Inbox|Uidl)File\b' || true)
echo "friend declarations in app/MainForm.h: $friends"
echo "includes of app/MainForm.h from the controls' base: $base_includes"
echo "public slots of TfrmMain: $public_slots"
echo "busy checks outside the command rules model: $busy_uses"
echo "record-file calls in app/MainForm*.cpp: $record_calls"
