// One game per settings folder: a lock the kernel holds for the running game on a file in the
// runtime folder, released however the game ends, so that a second copy can tell it is not alone.
#pragma once

// Takes the lock of the settings folder `settings_folder`; false when another process holds it. A
// lock file that cannot be opened or locked for any other reason (damaged, not a file) does not
// keep the game from starting: true then. Pair with instance_release.
bool instance_claim(const char *settings_folder);
void instance_release();
