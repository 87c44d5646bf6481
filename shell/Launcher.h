#pragma once

// Start-up and shut-down of the program around its main loop.
class Launcher {
 public:
  // Parses the command line, prepares the program's folders and settings,
  // runs the main loop until termination and answers the exit status:
  // 0 after a normal end, 1 when start-up failed, 2 for a bad command line.
  static int run(int argc, const char* const* argv);
};
