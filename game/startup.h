// Start-up and shut-down of the game: the framework, the shared assets, the controller, the title.
#pragma once

// Everything start-up does; false if a required step failed. "-v" ends the process here.
bool initialize(int argc, char **argv);
// Frees what start-up and the screens left loaded.
void uninitialize();
// Prints the version banner and ends the process when an argument is "-v".
void process_arguments(int argc, char **argv);
