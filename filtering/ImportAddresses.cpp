#include "filtering/ImportAddresses.h"

#include <vector>

#include "platform/AsciiText.h"
#include "platform/FileInStream.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using records::AppInfo;
using records::DataFolderName;
using records::FiltersBackupFileName;
using records::FriendsBackupFileName;
using records::IsEmailAddress;

namespace filtering {

namespace {

// Lines of comma-separated files are read up to this length; the rest of a
// longer line is passed over.
constexpr size_t MaxLineBytes = 64 * 1024;
// A text token longer than this is no address and is passed over whole.
constexpr size_t MaxTokenBytes = 256;

bool IsTokenSeparator(char c) {
    switch (c) {
        case '<': case '>': case '(': case ')': case '[': case ']': case '/': case ',': case ':': case ' ':
        case '\t': case '\r': case '\n': case '"': case '\'': case '=': return true;
        default: return false;
    }
}

// An at sign with a "." somewhere after it.
bool LooksLikeAddress(const std::string& token) {
    const size_t at = token.find('@');
    return at != std::string::npos && token.find('.', at + 1) != std::string::npos;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

}  // namespace

std::string FiltersBackupPath() { return AppInfo.Folder + DataFolderName + FiltersBackupFileName; }
std::string FriendsBackupPath() { return AppInfo.Folder + DataFolderName + FriendsBackupFileName; }

bool ReadBoundedLine(std::istream& in, std::string& line, size_t maxBytes) {
    line.clear();
    bool any = false;
    char buffer[4096];
    for (;;) {
        in.getline(buffer, sizeof buffer);
        const auto got = static_cast<size_t>(in.gcount());
        if (got > 0) any = true;
        // Neither failed nor at the end: the line feed was taken (and counted).
        const bool lineFeed = !in.fail() && !in.eof();
        const size_t length = lineFeed ? got - 1 : got;
        if (line.size() < maxBytes) line.append(buffer, std::min(length, maxBytes - line.size()));
        if (lineFeed) return true;
        if (in.eof()) return any;
        in.clear();  // the buffer was full: the line goes on
    }
}

TImportAddresses::TImportAddresses() = default;
TImportAddresses::~TImportAddresses() = default;

void TImportAddresses::SetupOpenDialog(platform::TFileChoice&) const {}

bool TImportAddresses::AskFileName(std::string& fileName) {
    platform::TFileChoice choice;
    SetupOpenDialog(choice);
    return platform::ChooseOpenFileInto(choice, fileName);
}

void TImportAddresses::BeginImport() {
    entry_.Clear();
    count_ = 0;
    index_ = std::make_unique<TFilterDefinitionIndex>(Filters);
}

void TImportAddresses::AddAddress(const std::string& address, bool add) {
    TGeneralFilterRecord& d = entry_.Definition;
    d.FilterType = ftFriendAddress;
    d.ConditionType1 = ctEquals;
    d.FilterActionType = faAccept;
    // The address is checked and compared in the form the entry stores it
    // (lower-cased, which may change its length), so that an address read
    // again finds its entry. One the entry cannot hold whole would be stored
    // cut, and one that changes again when stored (a byte-order mark before
    // it) would not be found either; what is stored is still an address.
    d.ConditionText1 = address;
    const std::string stored = d.StoredConditionText1();
    d.ConditionText1 = stored;
    if (stored.size() > MaxAddressBytes || platform::HasControlCharacter(stored) || !IsEmailAddress(stored) ||
        d.StoredConditionText1() != stored)
        return;
    if (index_->Find(d) >= 0) return;
    if (add) {
        entry_.HitCount = 0;
        if (!batch_) batch_ = std::make_unique<records::TChangeBatch>(Filters);
        if (!Filters.Append(entry_)) return;
        index_->Add(d, entry_.Id);
    }
    ++count_;
}

int TImportAddresses::EndImport() {
    // Each address reached the file when it was added (one that did not is
    // not counted); all of them reach the disk now, or the file is told as
    // not written (a cut then leaves it as it was before the import).
    index_.reset();
    if (batch_ && !batch_->Commit()) records::ReportUnableToWrite(Filters);
    batch_.reset();
    return count_;
}

// --- address book file ---

void TImportAddressesFromWABFile::SetupOpenDialog(platform::TFileChoice& choice) const {
    choice.filter = "WAB files (*.wab)";
}

int TImportAddressesFromWABFile::Import(const std::string& fileName, bool add) {
    if (!platform::FileExists(fileName)) return -1;
    // Read as it goes, through the layer (a file in a held folder from the
    // folder as held): a huge file takes no more memory than a small one.
    platform::TFileInStream in(fileName);
    if (!in.IsOpen()) return -1;
    in.seekg(0, std::ios::end);
    const int64_t fileSize = static_cast<int64_t>(in.tellg());
    auto readUInt32 = [&](int64_t offset, uint32_t& value) {
        unsigned char b[4];
        if (offset < 0 || offset + 4 > fileSize) return false;
        in.clear();
        in.seekg(offset);
        if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
        value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    };
    uint32_t count = 0, table = 0;
    if (!readUInt32(100, count) || !readUInt32(96, table)) return -1;
    BeginImport();
    bool stopped = false;
    int addresses = 0;  // read, new or not
    constexpr int64_t EntrySize = 68;
    for (uint32_t k = 0; k < count && !stopped; ++k) {
        const int64_t start = static_cast<int64_t>(table) + EntrySize * static_cast<int64_t>(k);
        // An entry past the end of the file ends the table.
        if (start >= fileSize) {
            stopped = true;
            break;
        }
        unsigned char raw[2 * 69];
        const int64_t available = std::min<int64_t>(sizeof raw, fileSize - start);
        in.clear();
        in.seekg(start);
        if (!in.read(reinterpret_cast<char*>(raw), available)) {
            stopped = true;
            break;
        }
        std::string address;
        bool ended = false;
        for (int i = 0; i < 69; ++i) {
            if (2 * i + 1 >= available) {
                stopped = true;  // the file ends inside the entry
                break;
            }
            const unsigned char c = raw[2 * i];
            if (c == 0) {
                ended = true;
                break;
            }
            if (c > 0x7F) {
                stopped = true;
                break;
            }
            address += static_cast<char>(c);
        }
        if (stopped && !ended) break;
        if (address.size() > 68) address.resize(68);
        if (!IsEmailAddress(address)) {
            stopped = true;
            break;
        }
        ++addresses;
        AddAddress(address, add);
    }
    const int found = EndImport();
    // Unreadable only when the table ended before it gave any address: a
    // book whose addresses are all friends by now gives 0.
    if (stopped && addresses == 0) return -1;
    return found;
}

// --- the address book named in the registry ---

std::string TImportAddressesFromOutlookExpress::AddressBookFileName() {
    const platform::TRegistryView registry(platform::TRegistryView::DefaultPrefix());
    std::string path;
    if (!registry.ReadString(platform::TRegistryRoot::CurrentUser, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name", "",
                             path) ||
        path.empty())
        return "";
    return registry.MapWindowsPath(path);
}

int TImportAddressesFromOutlookExpress::Import(const std::string&, bool add) {
    const std::string path = AddressBookFileName();
    if (path.empty()) return -1;
    return TImportAddressesFromWABFile::Import(path, add);
}

// --- comma-separated file ---

void TImportAddressesFromCSVFile::SetupOpenDialog(platform::TFileChoice& choice) const {
    choice.filter = "CSV files (*.csv)";
}

std::string TImportAddressesFromCSVFile::Unquote(const std::string& field) {
    size_t begin = 0, end = field.size();
    while (begin < end && static_cast<unsigned char>(field[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(field[end - 1]) <= ' ') --end;
    if (end - begin >= 2 && field[begin] == '"' && field[end - 1] == '"') {
        ++begin;
        --end;
    }
    return field.substr(begin, end - begin);
}

int TImportAddressesFromCSVFile::FindAddressColumn(const std::string& line1, const std::string& line2) {
    const std::vector<std::string> a = SplitFields(line1), b = SplitFields(line2);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (IsEmailAddress(Unquote(a[i])) && IsEmailAddress(Unquote(b[i]))) return static_cast<int>(i);
    return -1;
}

std::string TImportAddressesFromCSVFile::ExtractAddress(const std::string& line, int& column) {
    const std::vector<std::string> fields = SplitFields(line);
    for (size_t i = column < 0 ? 0 : static_cast<size_t>(column); i < fields.size(); ++i) {
        std::string field = Unquote(fields[i]);
        if (!IsEmailAddress(field)) continue;
        if (column < 0) column = static_cast<int>(i);
        return field;
    }
    return "";
}

int TImportAddressesFromCSVFile::Import(const std::string& fileName, bool add) {
    if (!platform::FileExists(fileName)) return -1;
    platform::TFileInStream in(fileName);
    if (!in.IsOpen()) return -1;
    std::string header, second, third;
    ReadBoundedLine(in, header, MaxLineBytes);
    const std::streampos body = in.tellg();
    int column = -1;
    if (body != std::streampos(-1) && ReadBoundedLine(in, second, MaxLineBytes) &&
        ReadBoundedLine(in, third, MaxLineBytes))
        column = FindAddressColumn(second, third);
    BeginImport();
    if (body != std::streampos(-1)) {
        in.clear();
        in.seekg(body);
        std::string line;
        while (ReadBoundedLine(in, line, MaxLineBytes)) {
            const std::string address = ExtractAddress(line, column);
            if (IsEmailAddress(address)) AddAddress(address, add);
        }
    }
    return EndImport();
}

// --- text file ---

void TImportAddressesFromTXTFile::SetupOpenDialog(platform::TFileChoice& choice) const {
    choice.filter = "Text files (*.txt);;All files (*)";
}

int TImportAddressesFromTXTFile::Import(const std::string& fileName, bool add) {
    if (!platform::FileExists(fileName)) return -1;
    platform::TFileInStream in(fileName);
    if (!in.IsOpen()) return -1;
    BeginImport();
    // Tokens are read straight from the stream, so no line is held whole.
    std::string token;
    bool tooLong = false;
    auto endToken = [&] {
        if (!tooLong && LooksLikeAddress(token) && IsEmailAddress(token)) AddAddress(token, add);
        token.clear();
        tooLong = false;
    };
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (IsTokenSeparator(c)) {
                endToken();
            } else if (token.size() < MaxTokenBytes) {
                token += c;
            } else {
                tooLong = true;
            }
        }
        if (in.eof()) break;
    }
    endToken();
    return EndImport();
}

// --- friends backup ---

int TImportAddressesFromBackupFile::Import(const std::string&, bool add) {
    return Filters.ImportFile(FriendsBackupPath(), FriendFilterTypes, add, false);
}

}  // namespace filtering
