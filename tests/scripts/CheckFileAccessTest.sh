#!/usr/bin/env bash
# scripts/check-file-access.sh passes on the tree as it is, and fails on a
# copy with a call added that reaches a file by name, naming the file and the
# line of each such call; a call in a comment or under tests/ is none, and an
# allowed call that is gone makes its entry stale.
set -uo pipefail
source=${1:?the source folder}
check=$source/scripts/check-file-access.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}

out=$(bash "$check" "$source" 2>&1)
code=$?
check "the tree passes (exit $code)" test "$code" -eq 0
((code == 0)) || echo "$out"

tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -
# Each added call at the end of its file: the line it is found at.
declare -A added=(
  [records/Settings.cpp]='static void Added1() { std::ifstream in(AppInfo.Folder + "Data/x.ini"); }'
  [filtering/InboxFile.cpp]='static void Added2() { FILE* f = fopen(path.c_str(), "rb"); }'
  [checking/CheckAccount.cpp]='static void Added3() { int fd = ::open(name.c_str(), O_RDONLY); }'
  [app/MainForm.cpp]='static void Added4() { QFile file(QString::fromStdString(path)); }'
  [filtering/FiltersDllProxy.cpp]='static void Added5() { dlopen(path.c_str(), RTLD_NOW); }'
  [platform/IniFile.cpp]='static void Added6() { std::filesystem::remove(path); }'
  [records/SharedProcs.cpp]='static void Added7() { char* r = realpath(path.c_str(), nullptr); }'
  [config/UiSupport.cpp]='static void Added8() { rename(from.c_str(), to.c_str()); }'
  [filterui/DownloadFiltersUpdatesForm.cpp]='static void Added9() { std::ofstream out(temp, std::ios::binary); }'
)
declare -A at=()
for file in "${!added[@]}"; do
  echo "${added[$file]}" >> "$work/$file"
  at[$file]=$(wc -l < "$work/$file")
done
# None of these is a call: a comment, a member of that name, a test's own.
echo '// fopen(name) and std::ifstream in(path) in a comment' >> "$work/records/Global.cpp"
echo 'static void NotAFile() { list.remove(item); text.open(); }' >> "$work/records/Global.cpp"
echo 'static void TestsOwn() { std::ifstream in("x"); }' >> "$work/tests/support/TempFolder.cpp"

out=$(bash "$check" "$work" 2>&1)
code=$?
check "the copy with added calls fails (exit $code)" test "$code" -ne 0
for file in "${!added[@]}"; do
  check "$file:${at[$file]} is named" grep -qF "$file:${at[$file]}: " <<< "$out"
done
check "one line for each added call, no other" test "$(grep -c ': a file reached by name' <<< "$out")" -eq "${#added[@]}"

# An allowed call taken out: its entry is stale, and the script says so.
sed -i '/const int folder = open(AppInfo.Folder.c_str()/d' "$work/records/SharedProcs.cpp"
out2=$(bash "$check" "$work" 2>&1)
check "a stale entry fails" grep -q "records/SharedProcs.cpp: the allowed call .* is not there any more" <<< "$out2"

((failed == 0)) || echo "$out"
echo "$passed passed, $failed failed"
((failed == 0))
