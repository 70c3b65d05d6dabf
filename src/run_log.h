// Where the messages of one run go. The command line echoes every line to
// its stream as it comes (the texts are the program's own); a library call
// keeps the warnings, in order, and drops the progress lines.
#pragma once

#include <string>
#include <vector>

namespace quor2d::detail {

class c_run_log {
public:
    // A warning: `prefix` is how the command line marks it ("! Warning: ",
    // "Warning: ", "warning! " or nothing), `text` the rest of the line.
    void warning(const std::string& prefix, const std::string& text);
    // An error that ends the run: "! Error: " + text. Kept in `error`.
    void error(const std::string& text);
    // A progress or diagnostic line of the standard error stream (without
    // its line end).
    void note(const std::string& line);
    // A line of the standard output (without its line end).
    void out(const std::string& line);

    // true: write to the standard streams (the command line); false: keep.
    bool echo = true;
    unsigned long lines = 0;            // lines of any kind so far
    std::vector<std::string> warnings;  // the warnings' texts, when not echoed
    std::string last_error;             // the text of the last error
};

}  // namespace quor2d::detail
