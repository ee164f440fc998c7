#!/usr/bin/env bash
# Every file the program reaches in a folder it holds (the data folder, the
# program folder around it: platform/HeldFolder) is reached through the
# folder as held, never by a name that may lead elsewhere by now. This finds
# each call in the product's sources (every folder but tests/ and bench/)
# that opens, creates, reads, looks at, renames, deletes or loads a file by
# its name: the C++ file streams, the C library's and the system's path
# calls, the toolkit's file classes on a path, the loader, std::filesystem
# and the resolving of names. Each one must be the layer's own held route or
# be listed below with the reason it is outside every held folder; any other
# is named with its file and line, and the script fails.
#
#   scripts/check-file-access.sh [source folder]   (default: this checkout)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=${root%/}

# The calls that take a name. A name after ".", "->" or a letter is a member
# or another word (a list's remove, a dialog's open), not the call.
calls=(
  '(^|[^A-Za-z0-9_])(std::)?(basic_)?[io]?fstream([^A-Za-z0-9_]|$)'
  '(^|[^A-Za-z0-9_.>])(::)?(fopen|freopen|open|openat|open64|creat|dlopen)[[:space:]]*\('
  '(^|[^A-Za-z0-9_.>])(::)?(stat|lstat|stat64|statx|fstatat|access|faccessat|readlink|readlinkat|realpath)[[:space:]]*\('
  '(^|[^A-Za-z0-9_.>])(::)?(unlink|unlinkat|rename|renameat|renameat2|rmdir|mkdir|mkdirat|link|linkat|symlink|symlinkat)[[:space:]]*\('
  '(^|[^A-Za-z0-9_.>])(::)?(chmod|chown|lchown|truncate|utime|utimes|utimensat|mkstemp|mkostemp|mkdtemp|opendir|mkfifo|mknod)[[:space:]]*\('
  '(^|[^A-Za-z0-9_.>])(std::|::)?remove[[:space:]]*\([^)]*c_str'
  '(^|[^A-Za-z0-9_])(QFile|QSaveFile|QDir|QDirIterator|QFileInfo|QTemporaryFile|QLockFile|QSettings)([^A-Za-z0-9_]|$)'
  'QUrl::fromLocalFile'
  'std::filesystem::|(^|[^A-Za-z0-9_])fs::'
  '(^|[^A-Za-z0-9_])(weakly_)?canonical[[:space:]]*\('
)

# What is allowed, one entry a line: the file (below the source folder), a
# tab, and an extended regular expression the line's text matches; each
# with the reason above it. Keep them precise: one call each.
allowed=$(cat <<'EOF'
# The layer's held route itself: every path goes through TFolderPath (the
# *at calls relative to the held folder's descriptor).
platform/FileSystem.cpp	fd = ::openat\(at\.Dir\(\), at\.Name\(\), flags, mode\)
platform/FileSystem.cpp	fstatat\(at\.Dir\(\), at\.Name\(\), &st, follow
platform/FileSystem.cpp	::linkat\(AT_FDCWD, self\.c_str\(\), at\.Dir\(\), at\.Name\(\), AT_SYMLINK_FOLLOW\)
platform/FileSystem.cpp	::unlinkat\(at\.Dir\(\), at\.Name\(\), 0\);
platform/FileSystem.cpp	return mkdirat\(at\.Dir\(\), at\.Name\(\), 0700\) == 0;
platform/FileSystem.cpp	return unlinkat\(at\.Dir\(\), at\.Name\(\), 0\) == 0;
platform/FileSystem.cpp	return unlinkat\(at\.Dir\(\), at\.Name\(\), AT_REMOVEDIR\) == 0;
platform/FileSystem.cpp	return renameat\(source\.Dir\(\), source\.Name\(\), target\.Dir\(\), target\.Name\(\)\) == 0;
platform/FileSystem.cpp	fstatat\(dirfd\(dir\), e->d_name, &st, 0\)
# ExpandFileName spells names for comparing them: one at or below a held
# folder lexically (no look-up), any other resolved as the system resolves it.
platform/FileSystem.cpp	const std::filesystem::path absolute = std::filesystem::absolute\(path, ec\);
platform/FileSystem.cpp	auto p = std::filesystem::weakly_canonical\(absolute, ec\);
# The name the system gives an open file or folder (a held folder's
# descriptor, a file PathNow opened through the hold), read from /proc, and a
# look at that name to see that it leads to that very file: the name is what
# is told or handed on, not a way in.
platform/HeldFolder.cpp	::readlink\(self\.c_str\(\), buffer, sizeof buffer - 1\)
platform/HeldFolder.cpp	::stat\(now\.c_str\(\), &there\) != 0
# The question where a held folder is: whether its name still leads to it
# looks at that name on purpose, and compares what it finds with the
# descriptor.
platform/HeldFolder.cpp	if \(::stat\(place\.name\.c_str\(\), &named\) == 0\) \{
# The instance lock: its lock file opened in the folder just locked, by that
# folder's descriptor.
platform/InstanceLock.cpp	int fd = openat\(folderFd_, name\.c_str\(\),
# The program folder is opened by its name once, before anything in it is
# reached: the hold every later call goes through.
records/SharedProcs.cpp	const int folder = open\(AppInfo\.Folder\.c_str\(\), O_RDONLY \| O_DIRECTORY \| O_CLOEXEC\);
# The mail folder is opened through the data folder held (its TFolderPath's
# descriptor and name), to be held in its turn.
records/SharedProcs.cpp	const int fd = openat\(mail\.Dir\(\), mail\.Name\(\), O_RDONLY \| O_DIRECTORY \| O_CLOEXEC\);
# The loader and the toolkit's sound player are handed the held route's name
# (/proc/self/fd/N/...) by the layer.
platform/SharedLibrary.cpp	handle_ = dlopen\(at\.Openable\(\)\.c_str\(\), RTLD_NOW \| RTLD_LOCAL\);
platform/SharedLibrary.cpp	void\* handle = dlopen\(at\.Openable\(\)\.c_str\(\), RTLD_NOW \| RTLD_NOLOAD\);
platform/Sound.cpp	effect->setSource\(QUrl::fromLocalFile\(QString::fromStdString\(openable\)\)\);
# The help page: the browser is handed the name PathNow found to lead to the
# page in the program folder as held.
records/widgets/Help.cpp	QUrl url = QUrl::fromLocalFile\(QString::fromStdString\(now\)\);
# The probe runs in a process of its own: it is handed the plug-in open, as
# its descriptor 3, and loads /proc/self/fd/3.
filtering/probe/FiltersProbe.cpp	void\* library = dlopen\(argv\[1\], RTLD_NOW \| RTLD_LOCAL\);
# The executable's own path, from /proc.
platform/ProgramFolder.cpp	ssize_t n = readlink\("/proc/self/exe", buf, PATH_MAX\);
# Whether the executable's folder can be written, asked before any folder is
# held: it decides which folder becomes the program folder.
platform/ProgramFolder.cpp	if \(!folder\.empty\(\) && access\(folder\.c_str\(\), W_OK\) == 0\) return folder;
# The compiled-in content (":/defaults/..."): the toolkit's resources, no file.
app/DefaultContent.cpp	QFile file\(name\);
app/DefaultContent.cpp	QDirIterator it\(ContentRoot, QDir::Files, QDirIterator::Subdirectories\);
app/DefaultContent.cpp	#include <QDir(Iterator)?>|#include <QFile>
# The extension of a name a file dialog gave: the name's letters only.
app/QtUiHooks.cpp	QFileInfo\(name\)\.suffix\(\)\.isEmpty\(\)
app/QtUiHooks.cpp	#include <QFileInfo>
# Temporary files in the system's temporary folder ($TMPDIR, else /tmp), made
# and removed by the update check and the dial-up's secret file.
netlib/BWKUtils.cpp	int fd = ::mkstemp\(buf\.data\(\)\);
checking/UpdatesInfo.cpp	if \(!name\.empty\(\)\) std::remove\(name\.c_str\(\)\);
app/UpdateChecks.cpp	if \(!name\.empty\(\)\) std::remove\(name\.c_str\(\)\);
checking/RASManager.cpp	int fd = mkstemp\(name\.data\(\)\);
checking/RASManager.cpp	unlink\(path_\.c_str\(\)\);
# The machine's own files: /proc, /sys, /etc (netlib's network tables, the
# resolver's configuration), with a root tests may move.
netlib/BWKIPHelper.cpp	std::ifstream in\(Root\(\) \+ path\);
netlib/BWKIPHelper.cpp	std::filesystem::directory_iterator\(Root\(\) \+ "/sys/class/net", ec\)
netlib/BWKIPHelper.cpp	#include <fstream>
netlib/DnsDiscovery.cpp	std::ifstream in\((path|conf)\);
netlib/DnsDiscovery.cpp	#include <fstream>
platform/DnsResolver.cpp	std::ifstream in\(path\);
platform/DnsResolver.cpp	#include <fstream>
# The desktop's own configuration: autostart entries and the mail handler's
# .desktop files and programs, below the user's configuration and data
# folders or the system's; and a Wine prefix's registry files (user.reg),
# read for the account import.
platform/Autostart.cpp	std::ifstream in\(path, std::ios::binary\);
platform/Autostart.cpp	if \(unlink\(path\.c_str\(\)\) == 0 \|\| errno == ENOENT\) return true;
platform/Autostart.cpp	#include <fstream>
platform/MailtoHandler.cpp	const auto size = std::filesystem::file_size\(path, error\);
platform/MailtoHandler.cpp	std::ifstream in\(path, std::ios::binary\);
platform/MailtoHandler.cpp	return stat\(path\.c_str\(\), &info\) == 0 && S_ISREG\(info\.st_mode\) && access\(path\.c_str\(\), X_OK\) == 0;
platform/MailtoHandler.cpp	const std::filesystem::path root = folder \+ "/applications";
platform/MailtoHandler.cpp	std::filesystem::recursive_directory_iterator it\(root, error\), end;
platform/MailtoHandler.cpp	const std::filesystem::path& path = it->path\(\);
platform/MailtoHandler.cpp	#include <fstream>
platform/Registry.cpp	std::ifstream in\(fileName, std::ios::binary\);
platform/Registry.cpp	#include <fstream>
# Not a file: a dialog's opener, and a flag's hold, named open.
app/ServerCommandsPresenter.cpp	TRequest request = open\(data\.AccountId, data\.RecordPos\)
app/MainFormMenus.cpp	TFlagHold open\(OptionsOpen\);
EOF
)

pattern=$(IFS='|'; echo "${calls[*]}")
# Every line that names such a call, as "file:line:text".
hits=$(cd "$root" && find . \( -path ./tests -o -path ./bench -o -path ./.git -o -path ./build \) -prune \
         -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) -print0 |
       sort -z | xargs -0 -r grep -nE -- "$pattern" | sed 's#^\./##')
# One pass: comments dropped (they make no call), each hit matched against
# the allowed entries of its file; the hits no entry allows, then the
# entries that allowed nothing.
report=$(PATTERN=$pattern ALLOWED=$allowed awk '
  BEGIN {
    pattern = ENVIRON["PATTERN"]
    n = split(ENVIRON["ALLOWED"], lines, "\n")
    for (i = 1; i <= n; ++i) {
      if (lines[i] == "" || substr(lines[i], 1, 1) == "#") continue
      tab = index(lines[i], "\t")
      ++entries; file[entries] = substr(lines[i], 1, tab - 1); re[entries] = substr(lines[i], tab + 1)
    }
  }
  {
    first = index($0, ":"); rest = substr($0, first + 1); second = index(rest, ":")
    f = substr($0, 1, first - 1); line = substr(rest, 1, second - 1); text = substr(rest, second + 1)
    code = text
    sub(/^[[:space:]]*(\/\/|\/?\*).*$/, "", code)
    sub(/[[:space:]]\/\/.*$/, "", code)
    if (code == "" || code !~ pattern) next
    for (e = 1; e <= entries; ++e)
      if (file[e] == f && text ~ re[e]) { used[e] = 1; next }
    t = text; sub(/^[[:space:]]+/, "", t)
    print "hit\t" f ":" line ": a file reached by name, not through the held folder: " t
  }
  END {
    for (e = 1; e <= entries; ++e)
      if (!used[e]) print "stale\t" file[e] ": the allowed call \047" re[e] "\047 is not there any more"
  }' <<< "$hits")

found=$(grep -c '^hit' <<< "$report")
stale=$(grep -c '^stale' <<< "$report")
grep '^hit' <<< "$report" | cut -f2-
grep '^stale' <<< "$report" | cut -f2- | sed "s#\$#: take it out of $0#" >&2

if ((found > 0)); then
  echo "$found call(s) reach a file by name: go through platform/FileSystem (or TFolderPath), or list the call in $0 with the reason it lies outside every held folder." >&2
fi
((found == 0 && stale == 0)) || exit 1
echo "Every file call of the product goes through the held folder or is listed with its reason."
