#pragma once
// The library's own texts, by name; the texts live in the string table.
namespace netlib::Bwkresource {

enum : int {
    NoDnsIp = 3101,
    CannotResolveDNS = 3102,
    CannotSendMessage = 3103,
    KBFileSizeFormat = 3104,
    LocalYes = 3105,
    LocalNo = 3106,
    ChineseNameFormat = 3107,
    EnglishNameFormat = 3108,
    NoVerInfo = 3109,
    CannotObtainVerInfo = 3110,
    NoLangInfo = 3111,
    NoFixedFileInfo = 3112,
    FieldCannotBeEmpty = 3113,
    FieldMinLengthBreach = 3114,
};

}  // namespace netlib::Bwkresource
