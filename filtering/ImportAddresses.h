#pragma once
// The friends import: readers that take e-mail addresses out of an address
// source and store each one that is not a friend yet as a friend entry
// (single address, "Equals", Accept) in "Filters.dat". Each reader owns its
// filters-file object for its whole life.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "filtering/FiltersFile.h"
#include "platform/Hooks.h"
#include "records/ChangeJournal.h"

namespace filtering {

class TImportAddresses {
public:
    TImportAddresses();
    virtual ~TImportAddresses();
    TImportAddresses(const TImportAddresses&) = delete;
    TImportAddresses& operator=(const TImportAddresses&) = delete;

    // The number of addresses found that were no friends yet (appended when
    // add is set); -1 when the source cannot be read.
    virtual int Import(const std::string& fileName, bool add) = 0;
    // Whether the caller must ask for a file before Import.
    virtual bool NeedsFile() const { return false; }
    virtual void SetupOpenDialog(platform::TFileChoice& choice) const;
    // Asks for the source file through the file chooser; false when cancelled.
    bool AskFileName(std::string& fileName);

    // The longest address a friend entry holds, in bytes (in its stored,
    // lower-cased form).
    static constexpr size_t MaxAddressBytes = 63;

protected:
    // Starts counting: the friend entry cleared, the live definitions indexed.
    void BeginImport();
    // The add step for one address that passed IsEmailAddress; one that is
    // no address any more in the form it is stored in is passed over.
    void AddAddress(const std::string& address, bool add);
    // Flushes the file; the count.
    int EndImport();
    int Count() const { return count_; }

    TFiltersFile Filters;

private:
    TFilterRecord entry_;
    std::unique_ptr<TFilterDefinitionIndex> index_;
    // The entries added by one import are kept whole together (from the
    // first added on).
    std::unique_ptr<records::TChangeBatch> batch_;
    int count_ = 0;
};

// A Windows address book file.
class TImportAddressesFromWABFile : public TImportAddresses {
public:
    int Import(const std::string& fileName, bool add) override;
    bool NeedsFile() const override { return true; }
    void SetupOpenDialog(platform::TFileChoice& choice) const override;
};

// The address book the registry of the Wine prefix names; the given name is ignored.
class TImportAddressesFromOutlookExpress : public TImportAddressesFromWABFile {
public:
    int Import(const std::string& fileName, bool add) override;
    bool NeedsFile() const override { return false; }
    // The address book's path on this system; "" when there is none.
    static std::string AddressBookFileName();
};

class TImportAddressesFromCSVFile : public TImportAddresses {
public:
    int Import(const std::string& fileName, bool add) override;
    bool NeedsFile() const override { return true; }
    void SetupOpenDialog(platform::TFileChoice& choice) const override;

    // Blanks and control characters trimmed, then one pair of enclosing quotes.
    static std::string Unquote(const std::string& field);
    // The first field number at which both lines hold an address; -1 when none.
    static int FindAddressColumn(const std::string& line1, const std::string& line2);
    // The first address field at or after the column (any field while the
    // column is -1, which then becomes that field's number); "" when none.
    static std::string ExtractAddress(const std::string& line, int& column);
};

class TImportAddressesFromTXTFile : public TImportAddresses {
public:
    int Import(const std::string& fileName, bool add) override;
    bool NeedsFile() const override { return true; }
    void SetupOpenDialog(platform::TFileChoice& choice) const override;
};

// "Data/Friends.bak"; the given name is ignored.
class TImportAddressesFromBackupFile : public TImportAddresses {
public:
    int Import(const std::string& fileName, bool add) override;
};

// "Data/Filters.bak" and "Data/Friends.bak" of the program folder.
std::string FiltersBackupPath();
std::string FriendsBackupPath();

// Reads a line up to its line feed (not kept) into line, keeping at most
// maxBytes of it and passing over the rest; false at the end of the stream
// when nothing was read.
bool ReadBoundedLine(std::istream& in, std::string& line, size_t maxBytes);

}  // namespace filtering
