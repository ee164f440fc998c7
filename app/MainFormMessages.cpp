// The message list and the preview pane.
#include "app/MainForm.h"


void TfrmMain::ClearMessageList() {}
void TfrmMain::UpdatePreview() {}
