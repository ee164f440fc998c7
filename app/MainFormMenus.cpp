// The menus' opening handlers and the dialog commands.
#include "app/MainForm.h"

