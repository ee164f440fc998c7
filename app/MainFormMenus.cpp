// The menus' opening handlers and the dialog commands.
#include "app/MainForm.h"


void TfrmMain::actnAccountAddExecute() {}
void TfrmMain::actnAccountManagerExecute() {}
void TfrmMain::actnAccountImportExecute() {}
void TfrmMain::actnAccountPropertiesExecute() {}
void TfrmMain::actnAccountRunMailProgramExecute() {}
void TfrmMain::actnAccountBrowseWebpageExecute() {}
void TfrmMain::actnMessageAddFilterExecute() {}
void TfrmMain::actnMessageAddFriendExecute() {}
