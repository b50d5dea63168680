// COMMAND.COM: the command interpreter that runs the start-up batch
// file. "/C NAME.BAT" (or "/C NAME") runs that batch file from the current
// folder and ends with the exit code of the last program it ran.
//
// Batch lines: @ (no echo for the line), ECHO [ON|OFF|text] and ECHO., CLS,
// REM, PAUSE, IF [NOT] ERRORLEVEL n command, GOTO label and :label, and
// program names (run through EXEC, with the rest of the line as their
// command tail). With echo on each line is shown after the prompt
// (C:\QUAGMZ>) as if typed. Ctrl-Break during the batch file, or a program
// that ended by Ctrl-Break, asks "Terminate batch job (Y/N)?".
//
// Not implemented: the interactive prompt, environment variables and %
// parameters, redirection and pipes, CALL, FOR, SHIFT, IF EXIST and string
// comparisons, the internal commands beyond those above.
#pragma once
#include <cstdint>

#include "pc/pc.h"

namespace shell {

// COMMAND.COM's size on the disk (MS-DOS 6.22's), which loading it reads.
inline constexpr uint32_t kCommandFileBytes = 54645;

// The program, as EXEC runs it.
void command_main(pc::Pc& m);

// The exit code of a batch file ended at "Terminate batch job (Y/N)?".
inline constexpr uint8_t kTerminatedStatus = 255;

}  // namespace shell
