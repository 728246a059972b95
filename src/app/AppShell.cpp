// The application shell's class-wide lifecycle flags.
#include "app/AppShell.h"

bool AppShell::is_in_game = false;
bool AppShell::is_hide = false;
