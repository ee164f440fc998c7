#pragma once
// The program's own default content, put in place on first start.
void InstallDefaultContent();
