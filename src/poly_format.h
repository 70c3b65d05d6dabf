// The polygon text format (.poly): the reader of files and streams, with
// its bounds and messages, and the writer of rings and polygons. The
// programs read their input and write their pieces with it; the library
// takes rings from its callers and knows no format.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "src/polygon.h"

namespace quor2d::detail {

// Bounds of the reader: longer tokens, larger inputs and more vertices are
// refused with an error instead of being read.
const size_t POLY_MAX_TOKEN = 512;                       // characters per token
const unsigned long long POLY_MAX_BYTES = 256ULL << 20;  // bytes per input (256 MiB)
const long long POLY_MAX_VERTICES = 10000000;            // vertices per input
std::istream& operator>>(std::istream& in, c_ply& ply);
std::istream& operator>>(std::istream& in, c_plylist& list);
std::ostream& operator<<(std::ostream& out, const c_ply& ply);
std::ostream& operator<<(std::ostream& out, const c_plylist& list);
// Reads a polygon file; on failure writes one "! Error: ..." line naming the
// file and the problem to the standard error stream and returns false.
bool readPoly(const std::string& path, c_polygon& polygon);
// Reads a whole file's content into polygon (appending its rings). Content
// that is not a polygon leaves polygon unchanged, describes the problem in
// error and returns false.
// maxBytes bounds the input read (the default is the reader's limit).
bool readPolyStream(std::istream& in, c_polygon& polygon, std::string& error,
                    unsigned long long maxBytes = POLY_MAX_BYTES);

}  // namespace quor2d::detail
