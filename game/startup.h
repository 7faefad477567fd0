// Start-up and shut-down of the game: the framework, the shared assets, the controller, the title.
#pragma once

// Every module's globals back to their values before start-up, so that one process can start the
// game again after uninitialize. What start-up made must have been freed first.
void reset_game_globals();
// Everything start-up does; false, with one line on standard output naming the step, if a required
// step failed. The command line is answered first.
bool initialize(int argc, char **argv);
// Frees what start-up and the screens left loaded; also after an initialize that failed part-way.
void uninitialize();
// Answers "-v" (anywhere), --help and --version and ends the process; refuses any other argument
// with one line and status 2.
void process_arguments(int argc, char **argv);
