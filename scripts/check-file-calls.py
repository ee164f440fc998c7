#!/usr/bin/env python3
"""What the product's built objects call, checked for calls that reach a file
by its name.

Every file the program reaches in a folder it holds (platform/HeldFolder) is
reached through the folder as held, never by a name that may lead elsewhere
by now. scripts/check-file-access.sh reads the sources for such calls, line by
line, and misses what the letters hide (an alias of a namespace, a macro, a
call split across lines, a pointer to the function). This reads what the
compiler made of them: the symbols each object of the product (every object of
a source outside tests/ and bench/) leaves for others to define (nm -u), which
name every function it calls, however the source spelled it. Each that opens,
creates, reads, looks at, renames, deletes, watches, loads or runs a file by
its name must be listed below for that source with the reason it is there;
any other is named with its file, the symbol and (from the debug information,
where it has one) the line of each call, and the check fails. The text scan
stays beside this: it pins each allowed call of a source to its line, where
this allows a call to the whole source.

    scripts/check-file-calls.py <build tree>

The build tree's compile_commands.json names the objects and their sources;
its CMakeCache.txt names the source folder.
"""
import json
import os
import re
import shlex
import subprocess
import sys

# The calls that take a name, by family: a family's symbols are the spellings
# one call has in objects (the large-file, fortified and old stat entries of
# the C library). A symbol is matched as nm demangles it, parameters included.
C_FAMILIES = {
    "open": "open|open64|__open_2|__open64_2|creat|creat64",
    "openat": "openat|openat64|__openat_2|__openat64_2",
    "fopen": "fopen|fopen64|freopen|freopen64",
    "dlopen": "dlopen|dlmopen",
    "stat": "stat|stat64|lstat|lstat64|__xstat|__xstat64|__lxstat|__lxstat64|statx",
    "fstatat": "fstatat|fstatat64|__fxstatat|__fxstatat64",
    "access": "access|faccessat|euidaccess|eaccess",
    "readlink": "readlink|readlinkat|__readlink_chk|__readlinkat_chk",
    "realpath": "realpath|__realpath_chk|canonicalize_file_name",
    "statvfs": "statvfs|statvfs64|statfs|statfs64|pathconf",
    "unlink": "unlink|unlinkat|remove|rmdir",
    "rename": "rename|renameat|renameat2",
    "mkdir": "mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat",
    "link": "link|linkat|symlink|symlinkat",
    "chmod": "chmod|fchmodat|chown|lchown|fchownat|truncate|truncate64|utime|utimes|lutimes|utimensat|futimesat",
    "xattr": "getxattr|lgetxattr|setxattr|lsetxattr|listxattr|llistxattr|removexattr|lremovexattr",
    "mkstemp": "mkstemp|mkstemp64|mkostemp|mkostemp64|mkstemps|mkostemps|mkdtemp|mktemp|tmpnam|tempnam",
    "chdir": "chdir|chroot|mount|umount|umount2",
    "opendir": "opendir|scandir|scandir64|scandirat|nftw|nftw64|ftw|ftw64|glob|glob64",
    "exec": "execl|execle|execlp|execv|execve|execvp|execvpe|execveat|system|popen",
    "posix_spawn": "posix_spawn|posix_spawnp",
    "posix_spawn_file_actions_addopen": "posix_spawn_file_actions_addopen|posix_spawn_file_actions_addchdir_np",
    "inotify_add_watch": "inotify_add_watch|fanotify_mark",
    "glib": r"g_open|g_fopen|g_freopen|g_creat|g_stat|g_lstat|g_access|g_remove|g_unlink|g_rmdir|g_rename|"
            r"g_mkdir|g_mkdir_with_parents|g_chdir|g_dir_open|g_file_get_contents|g_file_set_contents|"
            r"g_file_new_for_path|g_file_new_for_commandline_arg|g_file_test|g_mapped_file_new|"
            r"g_key_file_load_from_file|g_key_file_save_to_file|g_spawn_\w+|g_mime_stream_fs_open|"
            r"g_mime_stream_file_open",
}
# The C++ library's and the toolkit's calls, matched from the name's start.
CXX_FAMILIES = {
    "std::fstream": r"std::basic_(?:[io]?fstream|filebuf)<.*>::(?:basic_[io]?fstream|open)\(",
    # Every free function of std::filesystem reaches the name it is given
    # (the path class's own members only spell it), and so does each of its
    # iterators' starts.
    "std::filesystem": r"std::filesystem::(?:__cxx11::)?(?:(?!operator)[a-z_]+\(|"
                       r"(?:recursive_)?directory_iterator::(?:recursive_)?directory_iterator\("
                       r"(?!\))|directory_entry::_M_refresh|directory_entry::refresh)",
    "QFile": r"QFile::(?:QFile|open|exists|remove|rename|link|copy|setFileName|resize|"
             r"moveToTrash|setPermissions|permissions|symLinkTarget)\(",
    "QFileInfo": r"QFileInfo::(?:QFileInfo\((?!\))|setFile|exists\()",
    "QDir": r"QDir::(?!~|operator|separator|cleanPath|fromNativeSeparators|toNativeSeparators|"
            r"isRelativePath|isAbsolutePath|listSeparator|swap)\w+\(",
    "QDirIterator": r"QDirIterator::QDirIterator\(",
    "QSaveFile": r"QSaveFile::(?:QSaveFile|setFileName|open)\(",
    "QTemporaryFile": r"QTemporary(?:File|Dir)::(?:QTemporary(?:File|Dir)|open|setFileTemplate|"
                      r"createNativeFile)\(",
    "QLockFile": r"QLockFile::QLockFile\(",
    "QSettings": r"QSettings::QSettings\(",
    "QStorageInfo": r"QStorageInfo::(?:QStorageInfo\((?!\))|setPath)",
    "QFileSystemWatcher": r"QFileSystemWatcher::(?:QFileSystemWatcher\(QList|addPaths?\()",
    "QImage": r"QImage::(?:QImage\((?:QString const&|char const\*\))|load\(|save\()",
    "QPixmap": r"QPixmap::(?:QPixmap\((?:QString const&|char const\*\))|load\(|save\()",
    "QIcon": r"QIcon::(?:QIcon\(QString const&\)|addFile\()",
    "QImageReader": r"QImage(?:Reader|Writer)::(?:QImage(?:Reader|Writer)\(QString const&|setFileName\()",
    "QMovie": r"QMovie::(?:QMovie\(QString const&|setFileName\()",
    "QLibrary": r"QLibrary::(?:QLibrary\(QString const&|setFileName|load\(|resolve\(QString)",
    "QPluginLoader": r"QPluginLoader::(?:QPluginLoader\(QString const&|setFileName|load\()",
    "QProcess": r"QProcess::(?:start|startDetached|startCommand|execute|setProgram|setWorkingDirectory|"
                r"setStandard(?:Input|Output|Error)File)\(",
    "QUrl::fromLocalFile": r"QUrl::fromLocalFile\(",
    "setSource": r"Q(?:SoundEffect|MediaPlayer)::setSource\(",
    "loaded by name": r"(?:QTranslator::load|QResource::registerResource|QFontDatabase::addApplicationFont|"
                      r"QCoreApplication::(?:addLibraryPath|setLibraryPaths)|QMimeDatabase::mimeTypeForFile|"
                      r"QTextDocumentWriter::(?:QTextDocumentWriter\(QString|setFileName))\(",
}
FAMILIES = [(name, re.compile(r"(?:%s)$" % spelled)) for name, spelled in C_FAMILIES.items()]
FAMILIES += [(name, re.compile(spelled)) for name, spelled in CXX_FAMILIES.items()]

# What is allowed: one entry a line, the source (below the source folder), a
# tab and the family of the call; each with the reason above it.
ALLOWED = """
# The layer's held route itself: every path goes through TFolderPath (the
# *at calls relative to the held folder's descriptor).
platform/FileSystem.cpp	openat
platform/FileSystem.cpp	fstatat
platform/FileSystem.cpp	link
platform/FileSystem.cpp	unlink
platform/FileSystem.cpp	mkdir
platform/FileSystem.cpp	rename
# ExpandFileName spells names for comparing them: one at or below a held
# folder lexically (no look-up), any other resolved as the system resolves it.
platform/FileSystem.cpp	std::filesystem
# The name the system gives an open file or folder (/proc/self/fd/N, read
# with readlink), and a look at that name to see that it leads to that very
# file; and where a held folder is: whether its name still leads to it looks
# at that name on purpose, and compares what it finds with the descriptor.
platform/HeldFolder.cpp	readlink
platform/HeldFolder.cpp	stat
# The instance lock: its lock file opened in the folder just locked, by that
# folder's descriptor.
platform/InstanceLock.cpp	openat
# The program folder is opened by its name once at the start, before anything
# in it is reached: the hold every later call goes through. The mail folder is
# opened through the data folder held (its descriptor and name).
records/SharedProcs.cpp	open
records/SharedProcs.cpp	openat
# The loader and the toolkit's sound player are handed the held route's name
# (/proc/self/fd/N/...) by the layer.
platform/SharedLibrary.cpp	dlopen
platform/Sound.cpp	QUrl::fromLocalFile
platform/Sound.cpp	setSource
# The help page: the browser is handed the name PathNow found to lead to the
# page in the program folder as held.
records/widgets/Help.cpp	QUrl::fromLocalFile
# The probe runs in a process of its own: it is handed the plug-in open, as
# its descriptor 3, and loads /proc/self/fd/3.
filtering/probe/FiltersProbe.cpp	dlopen
# Programs run: the probe, whose path comes from /proc/self/exe, and the
# dial-up's network tool, found on PATH (RunProcess); the network tables'
# tool, found on PATH; each with /dev/null as its input. The user's mail
# program (a path the user gave, outside the program's folders) and the
# desktop's opener of a web address.
platform/Process.cpp	posix_spawn
platform/Process.cpp	posix_spawn_file_actions_addopen
platform/NetInterfaces.cpp	posix_spawn
platform/NetInterfaces.cpp	posix_spawn_file_actions_addopen
platform/Shell.cpp	QProcess
# The executable's own path, from /proc; and whether the executable's folder
# can be written, asked before any folder is held: it decides which folder
# becomes the program folder.
platform/ProgramFolder.cpp	readlink
platform/ProgramFolder.cpp	access
# The compiled-in content (":/defaults/..."): the toolkit's resources, no file.
app/DefaultContent.cpp	QFile
app/DefaultContent.cpp	QDirIterator
# The extension of a name a file dialog gave: the name's letters only.
app/QtUiHooks.cpp	QFileInfo
# Temporary files in the system's temporary folder ($TMPDIR, else /tmp), made
# and removed by the update check and the dial-up's secret file.
netlib/BWKUtils.cpp	mkstemp
checking/UpdatesInfo.cpp	unlink
app/UpdateChecks.cpp	unlink
checking/RASManager.cpp	mkstemp
checking/RASManager.cpp	unlink
# The machine's own files: /proc, /sys, /etc (netlib's network tables, the
# resolver's configuration), with a root tests may move.
netlib/BWKIPHelper.cpp	std::fstream
netlib/BWKIPHelper.cpp	std::filesystem
netlib/DnsDiscovery.cpp	std::fstream
platform/DnsResolver.cpp	std::fstream
# The desktop's own configuration: autostart entries and the mail handler's
# .desktop files and programs, below the user's configuration and data
# folders or the system's; and a Wine prefix's registry files (user.reg),
# read for the account import.
platform/Autostart.cpp	std::fstream
platform/Autostart.cpp	unlink
platform/MailtoHandler.cpp	std::fstream
platform/MailtoHandler.cpp	std::filesystem
platform/MailtoHandler.cpp	stat
platform/MailtoHandler.cpp	access
platform/Registry.cpp	std::fstream
"""


def fail_usage(text):
    print(text, file=sys.stderr)
    sys.exit(2)


def allowed_entries(text):
    entries = {}
    known = {name for name, _ in FAMILIES}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        source, family = line.split("\t")
        if family not in known:
            fail_usage("check-file-calls: unknown family '%s' in the list (%s)" % (family, source))
        entries.setdefault(source, set()).add(family)
    return entries


def source_folder(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.realpath(line.split("=", 1)[1].strip())
    fail_usage("check-file-calls: no source folder in %s/CMakeCache.txt" % build)


def product_objects(build, root):
    """(source as named, object path) of every object of the product."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    build = os.path.realpath(build)
    objects = []
    for entry in commands:
        args = shlex.split(entry["command"])
        if "-o" not in args:
            continue
        obj = os.path.realpath(os.path.join(entry["directory"], args[args.index("-o") + 1]))
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if source.startswith(root + os.sep):
            name = os.path.relpath(source, root)
        elif source.startswith(build + os.sep):
            name = "(generated) " + os.path.relpath(source, build)
        else:
            name = source
        # The tests' and benchmarks' own objects, and their builds of product
        # sources (made for them), are not the product.
        if re.match(r"(tests|bench)/", name) or re.match(r"(tests|bench)/", os.path.relpath(obj, build)):
            continue
        objects.append((name, obj))
    return objects


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def undefined_symbols(paths):
    """{object: [mangled symbol, ...]} for every object, by one nm call a batch."""
    found = {path: [] for path in paths}
    for start in range(0, len(paths), 200):
        batch = paths[start:start + 200]
        for line in run(["nm", "-u", "-A"] + batch).splitlines():
            # "path: U symbol" (nm -A names the file first).
            path, _, rest = line.rpartition(": ")
            if not path:
                path, rest = batch[0], line
            parts = rest.split()
            if len(parts) >= 2 and path in found:
                found[path].append(parts[-1])
    return found


def demangled(symbols):
    names = sorted(symbols)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def family_of(name):
    # A versioned symbol ("stat@GLIBC_2.33") is the call without its version.
    bare = name.split("@", 1)[0]
    for family, pattern in FAMILIES:
        if pattern.match(bare):
            return family
    return None


def call_lines(obj, mangled, root):
    """The lines (file:line) the object calls or takes the symbol at, from its
    relocations and debug information; [] when it has none."""
    sites = []
    section = None
    for line in run(["objdump", "-r", "-w", obj]).splitlines():
        m = re.match(r"RELOCATION RECORDS FOR \[(.*)\]:", line)
        if m:
            section = m.group(1)
            continue
        parts = line.split()
        if len(parts) >= 3 and section and re.match(r"[0-9a-f]+$", parts[0]):
            target = re.split(r"[-+]0x", parts[2])[0]
            if target == mangled and not section.startswith(".debug") and not section.startswith(".rela"):
                sites.append((section, parts[0]))
    lines = []
    for section, offset in sites:
        where = run(["addr2line", "-e", obj, "-j", section, "0x" + offset]).strip().split(" ")[0]
        if where.startswith("??") or where.endswith(":0") or where.endswith(":?"):
            continue
        lines.append(spelled_below(where, root))
    return sorted(set(lines), key=lambda w: (w.rsplit(":", 1)[0], int(w.rsplit(":", 1)[1] or 0)))


def spelled_below(where, root):
    """file:line with the file named below the source folder; the debug
    information may name it in the checkout it was first compiled in (a
    shared compiler cache): then by the part of its path found here."""
    path, _, line = where.rpartition(":")
    path = os.path.normpath(path)
    if path.startswith(root + os.sep):
        return os.path.relpath(path, root) + ":" + line
    parts = path.split(os.sep)
    for i in range(1, len(parts)):
        rest = os.path.join(*parts[i:])
        if os.path.exists(os.path.join(root, rest)):
            return rest + ":" + line
    return where


def main():
    if len(sys.argv) != 2:
        fail_usage(__doc__.strip().split("\n\n")[-2].strip())
    build = sys.argv[1]
    root = source_folder(build)
    allowed = allowed_entries(ALLOWED)
    objects = product_objects(build, root)
    missing = [name for name, obj in objects if not os.path.exists(obj)]
    if missing:
        for name in missing:
            print("%s: not built: build the tree first" % name, file=sys.stderr)
        sys.exit(1)
    symbols = undefined_symbols([obj for _, obj in objects])
    names = demangled({s for syms in symbols.values() for s in syms})
    hits = used = 0
    used_entries = set()
    report = []
    for source, obj in objects:
        for mangled in symbols[obj]:
            name = names.get(mangled, mangled)
            family = family_of(name)
            if not family:
                continue
            if family in allowed.get(source, ()):
                used_entries.add((source, family))
                continue
            hits += 1
            shown = name.split("@", 1)[0]
            lines = call_lines(obj, mangled, root)
            for where in lines or [source]:
                report.append("%s: %s, a file reached by name (%s), not through the held folder" %
                              (where, shown, family))
    for line in sorted(set(report)):
        print(line)
    checked = {source for source, _ in objects}
    stale = [(source, family) for source, families in allowed.items() if source in checked
             for family in families if (source, family) not in used_entries]
    for source, family in sorted(stale):
        print("%s: the allowed call '%s' is not there any more: take it out of %s" % (source, family, sys.argv[0]),
              file=sys.stderr)
    if hits:
        print("%d call(s) reach a file by name: go through platform/FileSystem (or TFolderPath), or list the "
              "call in %s with the reason it lies outside every held folder." % (hits, sys.argv[0]), file=sys.stderr)
    if hits or stale:
        sys.exit(1)
    print("Every file call of the product's %d objects goes through the held folder or is listed with its reason."
          % len(objects))


if __name__ == "__main__":
    main()
