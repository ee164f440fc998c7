#include "filtering/FiltersDllCheck.h"

#include <elf.h>
#include <link.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "filtering/FilterTexts.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/Hooks.h"
#include "platform/IntParse.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using records::AppInfo;
using records::FiltersDllFileName;
using records::UpdatesFolderName;

namespace filtering {

const char* const FiltersDllProbeName = "FiltersProbe";

namespace {

// The running program's own ELF header: what a plug-in must match.
const ElfW(Ehdr) * OwnHeader() {
    static const ElfW(Ehdr) header = [] {
        ElfW(Ehdr) own{};
        const int fd = platform::OpenPath("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (!platform::ReadWholeAt(fd, 0, &own, sizeof own)) own = {};
            ::close(fd);
        }
        return own;
    }();
    return &header;
}

// The ELF test of IsLoadableElfObject on an open file.
bool IsLoadableElfFile(int fd, std::string& fault) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        fault = "it cannot be read";
        return false;
    }
    const int64_t size = st.st_size;
    ElfW(Ehdr) header{};
    if (size < static_cast<int64_t>(sizeof header) || !platform::ReadWholeAt(fd, 0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        fault = "it is not a shared library";
        return false;
    }
    const ElfW(Ehdr)& own = *OwnHeader();
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
        header.e_machine != own.e_machine) {
        fault = "it is built for another kind of computer";
        return false;
    }
    if (header.e_type != ET_DYN) {
        fault = "it is not a shared library";
        return false;
    }
    // Every loadable segment must lie inside the file: a cut-short library
    // would fault when its missing pages are touched.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        static_cast<int64_t>(header.e_phoff) + int64_t{header.e_phnum} * header.e_phentsize > size) {
        fault = "it is cut short";
        return false;
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!platform::ReadWholeAt(fd, static_cast<int64_t>(header.e_phoff), segments.data(),
                               segments.size() * sizeof(ElfW(Phdr)))) {
        fault = "it is cut short";
        return false;
    }
    for (const ElfW(Phdr)& segment : segments) {
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > static_cast<uint64_t>(size) || segment.p_filesz > static_cast<uint64_t>(size) - segment.p_offset) {
            fault = "it is cut short";
            return false;
        }
    }
    return true;
}

// The file opened through the layer (from the folder as held), closed when
// the object goes.
struct TOpenedFile {
    int fd;
    explicit TOpenedFile(const std::string& path) : fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC)) {}
    ~TOpenedFile() {
        if (fd >= 0) ::close(fd);
    }
    TOpenedFile(const TOpenedFile&) = delete;
    TOpenedFile& operator=(const TOpenedFile&) = delete;
};

}  // namespace

bool IsLoadableElfObject(const std::string& path, std::string& fault) {
    const TOpenedFile file(path);
    return IsLoadableElfFile(file.fd, fault);
}

TFiltersDllCheck ProbeFiltersDll(const std::string& path) {
    TFiltersDllCheck check;
    // One file, opened once from the folder as held: the ELF test reads it
    // and the probe loads it through the descriptor it is handed, whatever
    // is at the name meanwhile.
    const TOpenedFile file(path);
    if (!IsLoadableElfFile(file.fd, check.Fault)) return check;
    const std::string probe = platform::ExtractFilePath(platform::ExecutablePath()) + FiltersDllProbeName;
    platform::TProcessOptions options;
    options.timeoutMs = FiltersDllProbeTimeoutMs;
    options.maxOutput = 256;
    options.passedFile = file.fd;
    std::vector<std::string> command = platform::OwnProgramCommand(probe);
    command.push_back(platform::DescriptorName(platform::PassedFileDescriptor));
    const platform::TProcessResult run =
        platform::RunProcess(command.front(), {command.begin() + 1, command.end()}, options);
    if (!run.started) {
        check.Fault = "the checking program " + probe + " cannot be started";
        return check;
    }
    if (run.timedOut) {
        check.Fault = "it did not load within " + std::to_string(FiltersDllProbeTimeoutMs / 1000) + " seconds";
        return check;
    }
    switch (run.exitCode) {
        case 0:
            break;
        case FiltersDllProbeCannotLoad:
            check.Fault = "it cannot be loaded";
            return check;
        case FiltersDllProbeNoEntry:
            check.Fault = "an entry point is missing";
            return check;
        default:  // killed by a signal, or ended by the run time after one
            check.Fault = "it crashed while loading";
            return check;
    }
    std::string text = run.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto version = platform::ParseIntStrict<uint32_t>(text);
    if (!version) {
        check.Fault = "it reported no version";
        return check;
    }
    check.Version = *version;
    check.Ok = true;
    return check;
}

TFiltersDllCheck CheckFiltersDll(const std::string& path, uint32_t installedVersion) {
    TFiltersDllCheck check = ProbeFiltersDll(path);
    if (check.Ok && check.Version <= installedVersion) {
        check.Ok = false;
        check.Fault = "its version " + std::to_string(check.Version) + " is not newer than the installed " +
                      std::to_string(installedVersion);
    }
    return check;
}

uint32_t InstalledFiltersDllVersion() {
    const std::string installed = TFiltersDllProxy::FiltersDllPath();
    if (!platform::FileExists(installed)) return 0;
    const TFiltersDllCheck check = ProbeFiltersDll(installed);
    return check.Ok ? check.Version : 0;
}

bool InstallDownloadedFiltersDll() {
    const std::string download = AppInfo.Folder + UpdatesFolderName + FiltersDllFileName;
    if (!platform::FileExists(download)) return false;
    const TFiltersDllCheck check = CheckFiltersDll(download, InstalledFiltersDllVersion());
    if (!check.Ok) {
        // Said once: the refused file goes, so the next start finds nothing.
        const bool deleted = platform::DeleteFile(download);
        const int error = errno;
        const std::string text =
            deleted ? platform::FmtLoadStr(sWaitingPlugInRefused, {download, check.Fault})
                    : platform::FmtLoadStr(sWaitingPlugInRefusedKept, {download, check.Fault, std::strerror(error)});
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, text);
        return false;
    }
    return InstallCheckedFiltersDll();
}

bool InstallCheckedFiltersDll() {
    // A rename on one file system: a process that still has the old library
    // mapped keeps its pages, and nobody ever sees half a file.
    return platform::RenameFile(AppInfo.Folder + UpdatesFolderName + FiltersDllFileName,
                                AppInfo.Folder + FiltersDllFileName);
}

}  // namespace filtering
