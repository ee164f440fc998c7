// What the check workers report: the four inbox callbacks.
#include "app/MainForm.h"

#include "checking/InboxUpdates.h"

void TfrmMain::AddNewMessage(int32_t, TInboxFile& inbox, TMessageRecord& record) {
    checking::TInboxUpdates::AddNewMessage(inbox, record);
}
void TfrmMain::MessageKilledOnServer(int32_t, TInboxFile& inbox, int32_t position) {
    checking::TInboxUpdates::MessageKilledOnServer(inbox, position);
}
void TfrmMain::RemoveInboxMessage(int32_t, TInboxFile& inbox, int32_t position) {
    checking::TInboxUpdates::RemoveInboxMessage(inbox, position);
}
void TfrmMain::SetMessageFlag(int32_t, TInboxFile& inbox, int32_t position, uint8_t flag) {
    checking::TInboxUpdates::SetMessageFlag(inbox, position, flag);
}
