// The new-mail window behind the window's services.
#include "app/MainForm.h"


bool TfrmMain::IsNewMailPromptOpen() { return false; }
void TfrmMain::AddNewMailPromptLine(const std::string&) {}
void TfrmMain::SetNewMailPromptAutoCloseEnabled(bool) {}
