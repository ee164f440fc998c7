/*
 * Gives tests a private folder that goes away with its object, along with small helpers that read,
 * write and look for files and measure how much the process has read.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempFolder::TempFolder() {
    // mkdtemp replaces the six X in place, so the path is taken from base only after the call.
    std::string base = std::filesystem::temp_directory_path().string() + "/mailkeep-test-XXXXXX";
    if (!mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = base + "/";
}

TempFolder::~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

int64_t BytesReadSoFar() {
    std::istringstream io(ReadWholeFile("/proc/self/io"));
    // The entries are pairs such as "rchar: 4096", so key and value are read in turn until the key
    // matches.
    for (std::string key; io >> key;) {
        int64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    throw std::runtime_error("no rchar in /proc/self/io");
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace testsupport
