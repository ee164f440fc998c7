// Every record-file kind writes exactly the bytes its stated sizes promise:
// a header fills its data offset, a fixed-size record its record size. The
// sizes are given apart from the field lists, so a field added to one and
// not the other would move every record after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filtering/FiltersFile.h"
#include "filtering/FiltersUpdatesFile.h"
#include "filtering/InboxFile.h"
#include "platform/Stream.h"
#include "records/AccountsFile.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/ProgramsFile.h"
#include "records/UidlFile.h"

using filtering::TFilterRecord;
using filtering::TFilterUpdateRecord;
using filtering::TFiltersFileHeader;
using filtering::TFiltersUpdatesFileHeader;
using filtering::TInboxFileHeader;

using records::TAccountRecord;
using records::TAccountsFileHeader;
using records::TDefaultAccountPropertiesFileHeader;
using records::TProgramRecord;
using records::TProgramsFileHeader;
using records::TUidlFileHeader;

namespace {

template <typename T>
int64_t WrittenBytes() {
    T item;
    platform::TMemoryStream stream;
    item.Write(stream);
    EXPECT_TRUE(stream.Good());
    return stream.Size();
}

}  // namespace

TEST(RecordLayout, HeadersFillTheirDataOffset) {
    struct Case {
        const char* kind;
        int64_t written;
        int64_t offset;
    };
    const Case cases[] = {
        {"accounts", WrittenBytes<TAccountsFileHeader>(), TAccountsFileHeader().DataOffset},
        {"programs", WrittenBytes<TProgramsFileHeader>(), TProgramsFileHeader().DataOffset},
        {"default account properties", WrittenBytes<TDefaultAccountPropertiesFileHeader>(),
         TDefaultAccountPropertiesFileHeader().DataOffset},
        {"UIDLs", WrittenBytes<TUidlFileHeader>(), TUidlFileHeader().DataOffset},
        {"inbox", WrittenBytes<TInboxFileHeader>(), TInboxFileHeader().DataOffset},
        {"filters", WrittenBytes<TFiltersFileHeader>(), TFiltersFileHeader().DataOffset},
        {"filter updates", WrittenBytes<TFiltersUpdatesFileHeader>(), TFiltersUpdatesFileHeader().DataOffset},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.offset) << c.kind;
}

TEST(RecordLayout, FixedSizeRecordsFillTheirRecordSize) {
    EXPECT_EQ(WrittenBytes<TAccountRecord>(), TAccountRecord().RecordSize);
    EXPECT_EQ(WrittenBytes<TProgramRecord>(), TProgramRecord().RecordSize);
    EXPECT_EQ(WrittenBytes<TFilterRecord>(), TFilterRecord::RecordSize);
    EXPECT_EQ(WrittenBytes<TFilterUpdateRecord>(), TFilterUpdateRecord::RecordSize);
}
