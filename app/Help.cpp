/*
 * Gives an empty help path and does nothing for a context.
 */
#include "app/Help.h"

std::string HelpFilePath() { return {}; }
void ShowHelpContext(int) {}
