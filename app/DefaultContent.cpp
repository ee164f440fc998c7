#include "app/DefaultContent.h"

void InstallDefaultContent() {}
