#!/usr/bin/env python3
"""scripts/check-file-calls.py passes on the built tree, and fails on objects
of product sources with a call planted that reaches a file by name, in every
spelling the text scan cannot see: each planted call is named with its file,
its line and the symbol. The planted copies are compiled with the product's
own commands for those sources (its flags, its include folders), into a
scratch tree that names only them; an allowed call gone makes its entry stale.

    CheckFileCallsTest.py <source folder> <build tree>
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

source, build = (os.path.realpath(p) for p in sys.argv[1:3])
check = os.path.join(source, "scripts", "check-file-calls.py")
passed = failed = 0


def expect(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED: " + what + ("\n" + detail if detail else ""))


def run_check(tree):
    r = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


code, out, err = run_check(build)
expect("the tree passes (exit %d)" % code, code == 0, out + err)

# Every family a call by name comes in, planted in a window's source (which
# reaches the toolkit's image, library, process and watcher classes) and in a
# records source; each plant's text and the symbol the check must name for it.
HEADERS = """
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/statvfs.h>
#include <unistd.h>
"""
QT_HEADERS = """
#include <QFile>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibrary>
#include <QPixmap>
#include <QProcess>
"""
COMMON = [
    ("fopen64", "void Planted01(const char* p) { if (std::FILE* f = fopen64(p, \"rb\")) std::fclose(f); }",
     "fopen64"),
    ("std::filebuf::open", "void Planted02(const char* p) { std::filebuf b; b.open(p, std::ios::in); }",
     "std::basic_filebuf<char, std::char_traits<char> >::open("),
    ("std::ofstream", "void Planted03(const std::string& p) { std::ofstream out(p); }",
     "std::basic_ofstream<char, std::char_traits<char> >::basic_ofstream("),
    ("std::filesystem through an alias",
     "namespace plantedfs = std::filesystem;\nvoid Planted04(const std::string& p) { plantedfs::remove(p); }",
     "std::filesystem::remove("),
    ("std::filesystem through using namespace",
     "void Planted05(const std::string& p) {\n    using namespace std::filesystem;\n    std::error_code e;\n"
     "    create_directories(p, e);\n}",
     "std::filesystem::create_directories("),
    ("std::remove on a const char*", "void Planted06(const char* p) { volatile int r = std::remove(p); (void)r; }",
     "remove"),
    ("dlopen", "void* Planted07(const char* p) { return dlopen(p, RTLD_NOW); }", "dlopen"),
    ("dlmopen", "void* Planted08(const char* p) { return dlmopen(LM_ID_NEWLM, p, RTLD_NOW); }", "dlmopen"),
    ("exec", "void Planted09(const char* p, char* const* argv) { execv(p, argv); }", "execv"),
    ("posix_spawn",
     "void Planted10(const char* p, char* const* argv) {\n    pid_t pid;\n"
     "    volatile int r = posix_spawn(&pid, p, nullptr, nullptr, argv, nullptr);\n    (void)r;\n}",
     "posix_spawn"),
    ("system", "void Planted11(const char* p) { volatile int r = std::system(p); (void)r; }", "system"),
    ("popen", "void Planted12(const char* p) { if (FILE* f = popen(p, \"r\")) pclose(f); }", "popen"),
    ("statvfs", "void Planted13(const char* p) { struct statvfs s; volatile int r = statvfs(p, &s); (void)r; }",
     "statvfs"),
    ("chdir", "void Planted14(const char* p) { volatile int r = chdir(p); (void)r; }", "chdir"),
    ("scandir", "void Planted15(const char* p) { dirent** list; volatile int r = scandir(p, &list, nullptr, nullptr);"
     " (void)r; }", "scandir"),
    ("nftw", "void Planted16(const char* p, __nftw_func_t walk) { volatile int r = nftw(p, walk, 4, 0); (void)r; }",
     "nftw"),
    ("inotify_add_watch",
     "void Planted17(int fd, const char* p) { volatile int r = inotify_add_watch(fd, p, IN_MODIFY); (void)r; }",
     "inotify_add_watch"),
    ("a call split before its parenthesis",
     "void Planted18(const char* p) {\n    volatile int fd = open\n        (p, O_RDONLY);\n    (void)fd;\n}", "open"),
    ("a macro that pastes the name",
     "#define PLANTED_PASTE(a, b) a##b\nvoid Planted19(const char* p) { PLANTED_PASTE(fo, pen)(p, \"r\"); }",
     "fopen"),
    ("a pointer to fopen",
     "void Planted20(const char* p) {\n    std::FILE* (*opener)(const char*, const char*) = &fopen;\n"
     "    opener(p, \"r\");\n}",
     "fopen"),
    ("a call on a line that starts with a block comment",
     "void Planted21(const char* p) {\n/* the name */ volatile int r = unlink(p);\n    (void)r;\n}", "unlink"),
    ("a call on a line that starts with *",
     "void Planted22(const char* p, char* out) {\n    *\n    out = static_cast<char>(readlink(p, out, 1));\n}",
     "readlink"),
]
QT = [
    ("QFile", "void Planted30(const QString& p) { QFile f(p); volatile bool r = f.open(QIODevice::ReadOnly); (void)r; }",
     "QFile::"),
    ("QImage on a path", "void Planted31(const QString& p) { QImage image(p); }", "QImage::QImage(QString const&"),
    ("QPixmap on a path", "void Planted32(const QString& p) { QPixmap pixmap(p); }",
     "QPixmap::QPixmap(QString const&"),
    ("QIcon on a path", "void Planted33(const QString& p) { QIcon icon(p); }", "QIcon::QIcon(QString const&)"),
    ("QImageReader on a path", "void Planted34(const QString& p) { QImageReader reader(p); reader.read(); }",
     "QImageReader::QImageReader(QString const&"),
    ("QLibrary", "void Planted35(const QString& p) { QLibrary library(p); volatile bool r = library.load(); (void)r; }",
     "QLibrary::"),
    ("QProcess::start of a path", "void Planted36(const QString& p) { QProcess process; process.start(p, {}); }",
     "QProcess::start("),
    ("QProcess::startDetached of a path",
     "void Planted37(const QString& p) { volatile bool r = QProcess::startDetached(p, {}); (void)r; }",
     "QProcess::startDetached("),
    ("QFileSystemWatcher::addPath",
     "void Planted38(QFileSystemWatcher& w, const QString& p) { volatile bool r = w.addPath(p); (void)r; }",
     "QFileSystemWatcher::addPath("),
]
PLANTS = {
    # A window's source (the toolkit's widgets and pictures in reach), with
    # no file call of its own allowed.
    "app/MainFormStatus.cpp": (HEADERS + QT_HEADERS, COMMON + QT),
    # An engine source.
    "records/Log.cpp": (HEADERS, COMMON[:8]),
}

with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
    commands = {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in json.load(f)}

with tempfile.TemporaryDirectory() as work:
    scratch = os.path.join(work, "build")
    os.makedirs(scratch)
    with open(os.path.join(scratch, "CMakeCache.txt"), "w") as cache:
        cache.write("CMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % work)
    entries = []
    expected = []  # (what, file, first line, last line, symbol)
    for name, (headers, plants) in PLANTS.items():
        original = os.path.join(source, name)
        entry = commands.get(original)
        expect(name + " is compiled by the build", entry is not None)
        if entry is None:
            continue
        with open(original, encoding="utf-8") as f:
            text = f.read()
        if not text.endswith("\n"):
            text += "\n"
        text += headers + "namespace planted {\n"
        for what, code, symbol in plants:
            first = text.count("\n") + 1
            text += code + "\n"
            expected.append((what, name, first, text.count("\n"), symbol))
        text += "}  // namespace planted\n"
        copy = os.path.join(work, name)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        with open(copy, "w", encoding="utf-8") as f:
            f.write(text)
        # The product's command for the source, on the copy: its own folder's
        # headers still found where they are.
        args = shlex.split(entry["command"])
        obj = os.path.join(scratch, name + ".o")
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        args[args.index("-o") + 1] = obj
        args = [copy if os.path.realpath(os.path.join(entry["directory"], a)) == original else a for a in args]
        # No dependency file written into the build tree.
        kept = []
        skip = False
        for a in args:
            if skip:
                skip = False
            elif a in ("-MT", "-MF", "-MQ"):
                skip = True
            elif a not in ("-MD", "-MMD"):
                kept.append(a)
        args = kept + ["-iquote" + os.path.dirname(original)]
        compiled = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
        expect(name + " planted compiles", compiled.returncode == 0, compiled.stderr[-4000:])
        entries.append({"directory": scratch, "file": copy, "command": shlex.join(args)})
    with open(os.path.join(scratch, "compile_commands.json"), "w") as f:
        json.dump(entries, f)

    code, out, err = run_check(scratch)
    expect("the planted objects fail (exit %d)" % code, code != 0, out + err)
    for what, name, first, last, symbol in expected:
        named = [line for line in out.splitlines()
                 if line.startswith(name + ":") and (": " + symbol) in line
                 and first <= int(line.split(":")[1]) <= last]
        expect("%s in %s (lines %d-%d) is named with its line and %s" % (what, name, first, last, symbol),
               len(named) >= 1, out)

    # An allowed call gone: a source whose object no longer makes it.
    status = commands.get(os.path.join(source, "app/MainFormStatus.cpp"))
    if status:
        args = shlex.split(status["command"])
        stale_tree = os.path.join(work, "stale")
        os.makedirs(stale_tree)
        with open(os.path.join(stale_tree, "CMakeCache.txt"), "w") as cache:
            cache.write("CMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % work)
        # The window's source unplanted, in the place of one allowed a call.
        obj = os.path.join(status["directory"], args[args.index("-o") + 1])
        with open(os.path.join(stale_tree, "compile_commands.json"), "w") as f:
            json.dump([{"directory": stale_tree, "file": os.path.join(work, "platform/HeldFolder.cpp"),
                        "command": "c++ -o %s -c x.cpp" % shlex.quote(obj)}], f)
        code, out, err = run_check(stale_tree)
        expect("a stale entry fails (exit %d)" % code, code != 0)
        expect("a stale entry is named", "platform/HeldFolder.cpp: the allowed call 'readlink' is not there any more"
               in err, out + err)

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
