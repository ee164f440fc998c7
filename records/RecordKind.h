#pragma once
// What every record-file kind shares, so that a kind only names its fields:
//   TRecordKind  a record: its framing from the base record class, then the
//                fields `Self::Fields(TRecordFields&)` lists, then the end marker;
//   THeaderKind  a header: the common header, then the kind's extra fields;
//   TKindFile    a file of the kind: its header and record, one open registry
//                per kind, the open lock held across the concrete constructor,
//                the first opener's repair and the last closer's closed flag.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

#include "platform/FileSystem.h"
#include "records/DataFile.h"
#include "records/RecordFields.h"

namespace records {

// `Self` declares `void Fields(TRecordFields& io)`. A random-access kind
// also declares `FirstRecordId` (the id an empty file hands out first) and
// `PayloadSize` (the bytes between the id and the end marker).
template <typename Self, typename Base>
class TRecordKind : public Base {
public:
    TRecordKind() {
        if constexpr (std::is_base_of_v<TRandomDataFileRecord, Base>) {
            this->FirstId = Self::FirstRecordId;
            this->RecordSize += Self::PayloadSize;
        }
    }
    std::unique_ptr<TDataFileRecord> CreateEmpty() const override { return std::make_unique<Self>(); }
    // Stops at the first failure, leaving the remaining members as they were.
    void Read(platform::TStream& stream) override {
        Base::Read(stream);
        FieldsAndEndMarker(stream, TRecordFields::FromStream);
    }
    void Write(platform::TStream& stream) override {
        Base::Write(stream);
        FieldsAndEndMarker(stream, TRecordFields::ToStream);
    }

private:
    void FieldsAndEndMarker(platform::TStream& stream, TRecordFields::TDirection direction) {
        if (!stream.Good()) return;
        TRecordFields io(stream, direction);
        static_cast<Self&>(*this).Fields(io);
        if (io.Reading())
            this->ReadEndMarker(stream);
        else
            this->WriteEndMarker(stream);
    }
};

// `Self` is default-constructible and may declare `void Fields(TRecordFields&)`
// for its extra fields (the extras' size is passed to the constructor). The
// check is the kind's: its signature, the clean close and the version.
template <typename Self, typename Base>
class THeaderKind : public Base {
public:
    THeaderKind(uint16_t major, uint16_t minor, std::string signature, int extraSize = 0)
        : Base(major, minor, std::move(signature)) {
        this->DataOffset += extraSize;
    }
    bool Check(TFileCheckResult& result) override { return this->CheckKind(result); }
    std::unique_ptr<TDataFileHeader> CreateEmpty() const override { return std::make_unique<Self>(); }
    void Read(platform::TStream& stream) override {
        Base::Read(stream);
        TRecordFields io(stream, TRecordFields::FromStream);
        static_cast<Self&>(*this).Fields(io);
    }
    void Write(platform::TStream& stream) override {
        Base::Write(stream);
        TRecordFields io(stream, TRecordFields::ToStream);
        static_cast<Self&>(*this).Fields(io);
    }
    // No extra fields.
    void Fields(TRecordFields&) {}
};

// The stores taken as new in this run (TKindFile::TakeEmptyAsNew), of
// every kind.
struct TTakenAsNew {
    std::mutex mutex;
    std::set<std::string> paths;
};
inline TTakenAsNew& TakenAsNew() {
    static TTakenAsNew taken;
    return taken;
}

// `Self` is the concrete file class; `BaseFile` one of the framework's file
// classes, built from a THeader and a TRecord. The concrete constructor ends
// with OpenKind().
template <typename Self, typename BaseFile, typename THeader, typename TRecord>
class TKindFile : private TOpenLockHolder, public BaseFile {
public:
    // The last closer marks the file closed cleanly.
    ~TKindFile() override {
        std::lock_guard<TLock> guard(openLock_);
        if (opened_) Registry().Close(*this, key_);
    }

    // The live objects of the kind per key (the account id for per-account
    // files, else 0), with the lock around the kind's open protocol.
    static TOpenRegistry& Registry() {
        static TOpenRegistry registry;
        return registry;
    }
    static int OpenCount(int key = 0) { return Registry().OpenCount(key); }

protected:
    // Takes the open lock (the registry's own, or `sharedLock` where the
    // repairs of two kinds open each other) and opens or creates the file.
    TKindFile(std::string fileName, int key = 0, TLock* sharedLock = nullptr)
        : TOpenLockHolder(sharedLock ? *sharedLock : Registry().Lock()),
          BaseFile(std::move(fileName), std::make_unique<THeader>(), std::make_unique<TRecord>()),
          key_(key),
          openLock_(sharedLock ? *sharedLock : Registry().Lock()) {}

    // A store of 0 bytes that the program made and never filled (it ended
    // between making the file and writing its header) holds nothing that
    // could be lost: it is taken as new, its header written, not as damaged.
    // That is so only while its partner (the inbox's UIDL store, the UIDL
    // store's inbox) holds nothing either: missing, 0 bytes, or taken as new
    // itself; beside a partner that holds records it was emptied, and is
    // repaired as damaged. Before OpenKind, under the open lock.
    void TakeEmptyAsNew(const std::string& partner) {
        this->Stream.Clear();
        if (this->IsNew || this->Stream.Size() != 0) return;
        TTakenAsNew& taken = TakenAsNew();
        std::lock_guard<std::mutex> guard(taken.mutex);
        if (platform::FileSize(partner) > 0 && taken.paths.count(partner) == 0) return;
        this->IsNew = true;
        // In place: a cut leaves it as empty as it was, taken as new again.
        this->Header->Write(this->Stream);
        this->Reopen();
        taken.paths.insert(this->FileName);
    }

    // Counts this object open: the first opener of a file that existed
    // checks it and repairs it (Pack where the kind has one, else Rebuild)
    // when the check fails, the file is older or damaged or
    // `forceRepairCheck` is set (a damaged one copied aside first);
    // then `firstOpened` runs for the first opener. Both run under the open
    // lock, which is let go at the end; when anything raises, the open is
    // taken back.
    void OpenKind(bool forceRepairCheck = false, const std::function<void()>& firstOpened = nullptr) {
        const bool first = Registry().OpenCount(key_) == 0;
        Self& self = static_cast<Self&>(*this);
        Registry().Open(
            *this, key_,
            [&self](TFileCheckResult& result) -> bool {
                if constexpr (requires { self.Pack(result); })
                    return self.Pack(result);
                else
                    return self.Rebuild(result);
            },
            forceRepairCheck);
        opened_ = true;
        if (first && firstOpened) {
            try {
                firstOpened();
            } catch (...) {
                opened_ = false;
                Registry().Close(*this, key_);
                throw;
            }
        }
        ReleaseOpenLock();
    }

private:
    int key_;
    TLock& openLock_;
    bool opened_ = false;  // counted in the registry
};

}  // namespace records
