#pragma once

// Connects the window's commands to the mail-program and web-page managers,
// the automatic search for mail programs, the account import wizard and the
// import wizard. The program calls it once before the window is built; tests
// that drive the window without those dialogs leave it out.
void InstallDialogRunners();
