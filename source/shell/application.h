// The program's start-up and run.
#pragma once

// Registers the program's window classes with the class registry.
void RegisterProgramClasses();

// Starts the program: working folder, settings store, windows, message loop. Returns the
// process exit code.
int RunApplication(int argc, char **argv);
