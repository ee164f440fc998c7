// The check-status pane, the status bar and the tray icon.
#include "app/MainForm.h"

#include <QLabel>
#include <QSystemTrayIcon>

void TfrmMain::TrayStarting() {}
void TfrmMain::TrayExiting() { tiMain->hide(); }
void TfrmMain::EnableTrayMenu(bool) {}
void TfrmMain::RefreshTrayState() {}
void TfrmMain::UpdateTrayState(bool) {}
void TfrmMain::ShowHint(const QString& hint) { StatusPanels[2]->setText(hint); }
void TfrmMain::AddAccountLog(int32_t, const std::string&, checking::TLogColour) {}
void TfrmMain::AddLog(const std::string&, checking::TLogColour) {}
void TfrmMain::ClearAccountLog(int32_t) {}
void TfrmMain::ClearAllAccountsLog() {}
void TfrmMain::SetCheckStatePanelText(const std::string& text) { StatusPanels[1]->setText(QString::fromStdString(text)); }
void TfrmMain::NotifyNewMail(const checking::TCheckAccountResults&) {}
