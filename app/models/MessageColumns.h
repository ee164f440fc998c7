#pragma once
// The message list's columns, each described once: its name (the Sort By
// menu item is "mnuViewSortBy" + name), its header caption and Sort By text,
// how its rows compare, its designed width, and what it shows. The list
// model, the window's header and Sort By menu, and the stored sort column,
// sort directions and widths (keyed by the column's place here) all take
// their count and their facts from this table.
#include <array>
#include <cstdint>

#include <QString>

#include "app/AppTexts.h"
#include "records/Settings.h"

namespace app::models {

struct TMessageRow;

// How a column's rows compare: pictures by their index, texts by the
// locale's case-insensitive collation, sizes as numbers, dates to the minute.
enum class TColumnSortKey : uint8_t { Picture, Text, Size, Date };

// The picture a picture column shows for a mark word: 0 friend, 1 error
// message sent, 2 complaint sent, 3 possible spam, 4 spam; -1 none.
int FriendPicture(uint16_t mark);
int ErrorPicture(uint16_t mark);
int ComplaintPicture(uint16_t mark);
int MarkPicture(uint16_t mark);
// The text a text column shows for a row; the sender by the sender mode.
QString SenderColumnText(const TMessageRow& row, int senderMode);
QString SubjectColumnText(const TMessageRow& row, int senderMode);
QString SizeColumnText(const TMessageRow& row, int senderMode);
QString DateColumnText(const TMessageRow& row, int senderMode);
QString ReasonColumnText(const TMessageRow& row, int senderMode);

struct TMessageColumn {
    const char* name;
    // The header's caption; 0 for none (the picture columns).
    int headerCaption;
    int sortCaption;
    TColumnSortKey sortKey;
    int width;
    // Exactly one of the two is set: a picture column's picture, a text
    // column's text.
    int (*picture)(uint16_t mark);
    QString (*text)(const TMessageRow& row, int senderMode);
};

inline constexpr std::array kMessageColumns{
    TMessageColumn{.name = "Friend", .headerCaption = 0, .sortCaption = sFriendMark,
                   .sortKey = TColumnSortKey::Picture, .width = 18, .picture = FriendPicture, .text = nullptr},
    TMessageColumn{.name = "ErrorMessage", .headerCaption = 0, .sortCaption = sErrorMessageMark,
                   .sortKey = TColumnSortKey::Picture, .width = 18, .picture = ErrorPicture, .text = nullptr},
    TMessageColumn{.name = "Complaint", .headerCaption = 0, .sortCaption = sComplaintMark,
                   .sortKey = TColumnSortKey::Picture, .width = 18, .picture = ComplaintPicture, .text = nullptr},
    TMessageColumn{.name = "Mark", .headerCaption = 0, .sortCaption = sMark,
                   .sortKey = TColumnSortKey::Picture, .width = 18, .picture = MarkPicture, .text = nullptr},
    TMessageColumn{.name = "Sender", .headerCaption = sSenderCaption, .sortCaption = sSenderKeyS,
                   .sortKey = TColumnSortKey::Text, .width = 100, .picture = nullptr, .text = SenderColumnText},
    TMessageColumn{.name = "Subject", .headerCaption = sSubjectCaption, .sortCaption = sSubjectKeyU,
                   .sortKey = TColumnSortKey::Text, .width = 180, .picture = nullptr, .text = SubjectColumnText},
    TMessageColumn{.name = "Size", .headerCaption = sSizeCaption, .sortCaption = sSize,
                   .sortKey = TColumnSortKey::Size, .width = 65, .picture = nullptr, .text = SizeColumnText},
    TMessageColumn{.name = "Date", .headerCaption = sDateCaption, .sortCaption = sDate,
                   .sortKey = TColumnSortKey::Date, .width = 120, .picture = nullptr, .text = DateColumnText},
    TMessageColumn{.name = "Reason", .headerCaption = sReasonCaption, .sortCaption = sReason,
                   .sortKey = TColumnSortKey::Text, .width = 420, .picture = nullptr, .text = ReasonColumnText},
};

inline constexpr int kMessageColumnCount = static_cast<int>(kMessageColumns.size());
// The column a list sorts by until the user picks one, newest first.
inline constexpr int kDefaultSortColumn = 7;

// The settings keep one sort direction and one width per column, and the
// date column's newest-first order as the first start's sort.
static_assert(kMessageColumnCount == records::TSettings::MessageViewColumns);
static_assert(kDefaultSortColumn == records::TSettings::MessageViewDefaultSortColumn);
static_assert(kMessageColumns[kDefaultSortColumn].sortKey == TColumnSortKey::Date);

inline bool IsPictureColumn(int column) {
    return column >= 0 && column < kMessageColumnCount && kMessageColumns[static_cast<size_t>(column)].picture;
}

// Each column's sort direction (0 ascending, 1 descending).
using TSortDirections = std::array<uint8_t, kMessageColumns.size()>;

}  // namespace app::models
