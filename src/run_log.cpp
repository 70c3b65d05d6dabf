/*
 * Counts every message in lines, echoed or not, then routes it by the echo flag.
 */
#include "src/run_log.h"

#include <iostream>

namespace quor2d::detail {

void c_run_log::warning(const std::string& prefix, const std::string& text) {
    ++lines;
    if (echo) std::cerr << prefix << text << std::endl;
    else warnings.push_back(text);
}

void c_run_log::error(const std::string& text) {
    ++lines;
    // Stored even when echoed: export_individual_files tests it to avoid printing a second error
    // line.
    last_error = text;
    if (echo) std::cerr << "! Error: " << text << std::endl;
}

void c_run_log::note(const std::string& line) {
    ++lines;
    if (echo) std::cerr << line << "\n";
}

void c_run_log::out(const std::string& line) {
    ++lines;
    // Not flushed here; run_quor2d flushes std::cout before returning.
    if (echo) std::cout << line << "\n";
}

}  // namespace quor2d::detail
