#include "src/poly_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace quor2d::detail {

namespace {

// Reads whitespace-separated tokens straight from the stream buffer, with
// bounds: a token longer than POLY_MAX_TOKEN characters and an input longer
// than POLY_MAX_BYTES bytes are errors, so that endless input without
// whitespace (a device, a huge binary file) ends at once with a message
// instead of filling the memory.
class PolyTokenizer {
public:
    PolyTokenizer(std::istream& in, unsigned long long maxBytes) : in_(in), sb_(in.rdbuf()), maxBytes_(maxBytes) {}

    // Next token into tok. False at the end of the input (err stays empty)
    // or on a bound violation (err describes it). The characters are
    // gathered in a local buffer and copied into tok once; the byte count
    // is kept in a local meanwhile (stores of characters could alias it).
    bool next(std::string& tok, std::string& err) {
        tok.clear();
        int c = skipBlanks(err);
        if (c == EOF_) return false;
        char buf[POLY_MAX_TOKEN];
        size_t n = 0;
        unsigned long long used = consumed_;
        const unsigned long long limit = maxBytes_;
        while (c != EOF_ && !isBlank(c)) {
            if (n >= POLY_MAX_TOKEN) {
                consumed_ = used;
                tok.assign(buf, n);
                err = "a token is longer than " + std::to_string(POLY_MAX_TOKEN) + " characters (" + quote(tok) + ")";
                return false;
            }
            if (++used > limit) {
                consumed_ = used;
                return overBound(err);
            }
            buf[n++] = (char)c;
            c = sb_->snextc();
        }
        consumed_ = used;
        tok.assign(buf, n);
        return true;
    }

    // Skips blanks and whole lines whose first non-blank character is '#'.
    // False only on a bound violation.
    bool skipComments(std::string& err) {
        for (;;) {
            int c = skipBlanks(err);
            if (!err.empty()) return false;
            if (c != '#') return true;
            while (c != EOF_ && c != '\n') {
                bump(err);
                if (!err.empty()) return false;
                c = peek();
            }
        }
    }

    // Marks the stream as at its end when the buffer is exhausted, so that
    // callers of the stream operators see the usual state.
    void finish() {
        if (sb_ == nullptr || peek() == EOF_) in_.setstate(std::ios::eofbit);
    }

    // A token as it may appear in a one-line message: printable characters
    // kept, others escaped, long tokens shortened.
    static std::string quote(const std::string& tok) { return "'" + printable(tok) + "'"; }
    static std::string printable(const std::string& tok) {
        static const char* hex = "0123456789abcdef";
        std::string q;
        for (size_t i = 0; i < tok.size(); ++i) {
            if (i == 40) {
                q += "...";
                break;
            }
            unsigned char ch = (unsigned char)tok[i];
            if (ch >= 0x20 && ch < 0x7f) {
                q += (char)ch;
            } else {
                q += "\\x";
                q += hex[ch >> 4];
                q += hex[ch & 15];
            }
        }
        return q;
    }

private:
    static const int EOF_ = std::char_traits<char>::eof();

    // ' ' and the control characters '\t', '\n', '\v', '\f', '\r' (9 to 13).
    static bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    int peek() { return sb_ == nullptr ? EOF_ : sb_->sgetc(); }

    // Counts one more byte as consumed; false (with err set) past the bound.
    bool count(std::string& err) {
        if (++consumed_ <= maxBytes_) return true;
        return overBound(err);
    }

    // The count has passed the bound: says so in err and returns false.
    bool overBound(std::string& err) {
        err = "input is larger than " + std::to_string(maxBytes_) + " bytes";
        return false;
    }

    int bump(std::string& err) {
        if (!count(err)) return EOF_;
        return sb_->sbumpc();
    }

    // Skips blanks; returns the next character (not consumed) or EOF_.
    int skipBlanks(std::string& err) {
        int c = peek();
        unsigned long long used = consumed_;
        while (c != EOF_ && isBlank(c)) {
            if (++used > maxBytes_) {
                consumed_ = used;
                overBound(err);
                return EOF_;
            }
            c = sb_->snextc();
        }
        consumed_ = used;
        return c;
    }

    std::istream& in_;
    std::streambuf* sb_;
    unsigned long long maxBytes_;
    unsigned long long consumed_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool parseLong(const std::string& tok, long long& out) {
    const size_t n = tok.size();
    if (n == 0) return false;
    // A minus and up to 18 digits cannot overflow: read directly. Anything
    // else goes to strtoll, whose syntax and range decide.
    const size_t first = tok[0] == '-' ? 1 : 0;
    if (n > first && n - first <= 18) {
        long long v = 0;
        size_t i = first;
        while (i < n && isDigit(tok[i])) v = v * 10 + (tok[i++] - '0');
        if (i == n) {
            out = first != 0 ? -v : v;
            return true;
        }
    }
    const char* s = tok.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // The whole token must be the number (a NUL byte inside it ends strtoll early).
    if (end != s + n || errno == ERANGE) return false;
    out = v;
    return true;
}

// True when s[0, n) is a plain decimal number: an optional sign, digits with
// at most one decimal point (at least one digit in all), and an optional
// exponent of an 'e' or 'E', an optional sign and at least one digit.
bool isPlainDecimal(const char* s, size_t n) {
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && isDigit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < n && isDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == n;
}

// The whole token as strtod reads it. Plain decimal numbers take
// std::from_chars, which rounds correctly as strtod does and is several
// times faster; every other spelling (hexadecimal, "inf", "nan", junk) and
// every number from_chars does not give (out of range) goes to strtod, so
// that what is accepted and the values read stay strtod's.
bool parseDouble(const std::string& tok, double& out) {
    const size_t n = tok.size();
    if (n == 0) return false;
    const char* s = tok.c_str();
#if defined(__cpp_lib_to_chars)
    if (isPlainDecimal(s, n)) {
        const char* from = s[0] == '+' ? s + 1 : s;  // from_chars takes no '+'
        double v = 0;
        std::from_chars_result r = std::from_chars(from, s + n, v);
        if (r.ec == std::errc() && r.ptr == s + n) {
            out = v;
            return true;
        }
    }
#endif
    // (A standard library without from_chars for doubles, such as the
    // WebAssembly build's, reads every token with strtod.)
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end != s + n) return false;
    out = v;
    return true;
}

// Positions within tol on both axes are the same position.
bool samePos(const Point2d& a, const Point2d& b, double tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

// True when the ring has at least three distinct positions (both coordinates
// within 1e-10 count as equal). Linear in the ring size.
bool hasThreeDistinct(const c_ply& ply, double tol) {
    ply_vertex* a = ply.head;
    if (a == nullptr) return false;
    ply_vertex* b = nullptr;
    for (ply_vertex* v = a->next; v != nullptr && v != a; v = v->next) {
        if (b == nullptr) {
            if (!samePos(v->pos, a->pos, tol)) b = v;
        } else if (!samePos(v->pos, a->pos, tol) && !samePos(v->pos, b->pos, tol)) {
            return true;
        }
    }
    return false;
}

// Reads one ring block. On bad content writes a description into err
// (prefixed by the ring number) and returns false; the ring then holds the
// vertices read so far, unclosed, and the caller frees them. maxVertices is
// the number of vertices the ring may still have under POLY_MAX_VERTICES.
// tol is the same-position tolerance; a negative value means "take it from
// this ring" (the first ring), and the value used is stored back.
bool readRing(PolyTokenizer& tk, c_ply& ply, int ringNo, long long maxVertices, double& tol, std::string& err) {
    const std::string at = "ring " + std::to_string(ringNo) + ": ";
    std::string tok;

    // A bound violation inside a token read wins over "file ends early".
    auto ended = [&](const std::string& what) {
        err = at + (err.empty() ? "file ends early (" + what + " expected)" : err);
        return false;
    };

    long long N = 0;
    if (!tk.next(tok, err)) return ended("vertex count");
    if (!parseLong(tok, N)) {
        err = at + "vertex count " + PolyTokenizer::quote(tok) + " is not an integer";
        return false;
    }
    if (N <= 0) {
        err = at + "vertex count " + std::to_string(N) + " is not positive";
        return false;
    }
    if (N > maxVertices) {
        err = at + "vertex count " + std::to_string(N) + " exceeds the limit of " + std::to_string(POLY_MAX_VERTICES) +
              " vertices per file";
        return false;
    }

    std::string type;
    if (!tk.next(type, err)) return ended("ring type");
    ply.type = (type.find("out") != std::string::npos) ? c_ply::POUT : c_ply::PIN;

    ply.beginPoly();

    std::vector<Point2d> pts;
    // The count is only a claim until the pairs are there: reserve a bounded
    // amount, so that a huge count in a short file costs no memory.
    pts.reserve((size_t)std::min<long long>(N, 4096));
    for (long long i = 1; i <= N; ++i) {
        double xy[2];
        for (int c = 0; c < 2; ++c) {
            const char* name = c == 0 ? "x" : "y";
            if (!tk.next(tok, err))
                return ended(std::string(name) + " of vertex " + std::to_string(i) + " of " + std::to_string(N));
            if (!parseDouble(tok, xy[c])) {
                err = at + name + " of vertex " + std::to_string(i) + ": " + PolyTokenizer::quote(tok) +
                      " is not a number";
                return false;
            }
            if (!std::isfinite(xy[c])) {
                err = at + name + " of vertex " + std::to_string(i) + " is not finite (" +
                      PolyTokenizer::printable(tok) + ")";
                return false;
            }
        }
        pts.push_back(Point2d(xy[0], xy[1]));
    }
    if (tol < 0) tol = samePositionTolerance(pts);

    for (long long i = 1; i <= N; ++i) {
        long long k = 0;
        if (!tk.next(tok, err)) return ended("vertex index " + std::to_string(i) + " of " + std::to_string(N));
        if (!parseLong(tok, k)) {
            err = at + "vertex index " + PolyTokenizer::quote(tok) + " is not an integer";
            return false;
        }
        if (k < 1 || k > N) {
            err = at + "vertex index " + std::to_string(k) + " outside 1.." + std::to_string(N);
            return false;
        }
        const Point2d& p = pts[k - 1];
        if (ply.tail != nullptr && samePos(p, ply.tail->pos, tol)) {
            std::cout << "duplicated vertex" << std::endl;
            continue;
        }
        ply.addVertex(p[0], p[1], false);
    }

    if (!hasThreeDistinct(ply, tol)) {
        // A hole collapsed to a point or a segment is kept as read, for the
        // input check to drop: it bounds no area. The first ring fixes the
        // unit scale and an outer ring the region: those are refused.
        if (ply.type == c_ply::PIN && ringNo > 1 && ply.head != nullptr) {
            ply.endPoly(false);
            return true;
        }
        err = at + "fewer than 3 distinct vertices";
        return false;
    }
    ply.endPoly(false);
    return true;
}

// Frees vertices of a ring that may not have been closed yet.
void destroyOpenRing(c_ply& ply) {
    if (ply.tail != nullptr && ply.tail->next == nullptr) {
        ply_vertex* v = ply.head;
        while (v != nullptr) {
            ply_vertex* n = v->next;
            delete v;
            v = n;
        }
        ply.head = ply.tail = nullptr;
        ply.vertices.clear();
    } else {
        ply.destroy();
    }
}

// Reads a whole file's content into `list` (appending). On bad content
// nothing is appended, err describes the problem and false is returned.
bool readList(std::istream& in, c_plylist& list, std::string& err, unsigned long long maxBytes) {
    PolyTokenizer tk(in, maxBytes);
    err.clear();
    if (!tk.skipComments(err)) return false;
    std::string tok;
    if (!tk.next(tok, err)) {
        if (err.empty()) err = "no ring (ring count missing)";
        return false;
    }
    long long R = 0;
    if (!parseLong(tok, R) || R < 0) {
        err = "ring count " + PolyTokenizer::quote(tok) + " is not a non-negative integer";
        return false;
    }
    if (R == 0) {
        err = "no ring (ring count is 0)";
        return false;
    }

    c_plylist rings;
    long long counter = 0;
    double tol = -1;
    for (long long r = 1; r <= R; ++r) {
        c_ply ply;
        if (!readRing(tk, ply, r > INT_MAX ? INT_MAX : (int)r, POLY_MAX_VERTICES - counter, tol, err)) {
            destroyOpenRing(ply);
            for (c_ply& done : rings) done.destroy();
            return false;
        }
        rings.push_back(ply);
        c_ply& added = rings.back();
        ply_vertex* v = added.head;
        do {
            v->vid = (int)counter++;
            v = v->next;
        } while (v != added.head);
    }
    tk.finish();
    list.splice(list.end(), rings);
    return true;
}

}  // namespace

std::istream& operator>>(std::istream& in, c_ply& ply) {
    std::string err;
    c_ply tmp;
    PolyTokenizer tk(in, POLY_MAX_BYTES);
    double tol = -1;
    if (!readRing(tk, tmp, 1, POLY_MAX_VERTICES, tol, err)) {
        destroyOpenRing(tmp);
        in.setstate(std::ios::failbit);
        return in;
    }
    ply.head = tmp.head;
    ply.tail = tmp.tail;
    ply.vertices = tmp.vertices;
    ply.triangles.clear();
    ply.type = tmp.type;
    ply.center = tmp.center;
    ply.radius = tmp.radius;
    ply.area = tmp.area;
    return in;
}

std::istream& operator>>(std::istream& in, c_plylist& list) {
    std::string err;
    if (!readList(in, list, err, POLY_MAX_BYTES)) in.setstate(std::ios::failbit);
    return in;
}

bool readPolyStream(std::istream& in, c_polygon& polygon, std::string& error, unsigned long long maxBytes) {
    return readList(in, polygon, error, maxBytes);
}

bool readPoly(const std::string& path, c_polygon& polygon) {
    // Only regular files and pipes are read: a directory or a device (such
    // as /dev/zero) is refused before reading, and so is a file too large.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        const char* problem = nullptr;
        if (S_ISDIR(st.st_mode)) {
            problem = "is a directory";
        } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            problem = "not a regular file";
        }
        if (problem != nullptr) {
            std::cerr << "! Error: bad polygon file (" << path << "): " << problem << std::endl;
            return false;
        }
        if (S_ISREG(st.st_mode) && (unsigned long long)st.st_size > POLY_MAX_BYTES) {
            std::cerr << "! Error: bad polygon file (" << path << "): file is larger than " << POLY_MAX_BYTES
                      << " bytes" << std::endl;
            return false;
        }
    }
    std::ifstream fin(path.c_str());
    if (!fin.good()) {
        std::cerr << "! Error: Cannot open file (" << path << ")" << std::endl;
        return false;
    }
    std::string err;
    bool ok = readPolyStream(fin, polygon, err);
    fin.close();
    if (!ok) {
        std::cerr << "! Error: bad polygon file (" << path << "): " << err << std::endl;
        return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const c_ply& ply) {
    c_ply& self = const_cast<c_ply&>(ply);
    if (self.vertices.empty()) self.build_all();
    int n = 0;
    if (ply.head != nullptr) {
        ply_vertex* v = ply.head;
        do {
            ++n;
            v = v->next;
        } while (v != nullptr && v != ply.head);
    }
    out << n << " " << (ply.type == c_ply::PIN ? "in" : "out") << "\n";
    if (ply.head != nullptr) {
        ply_vertex* v = ply.head;
        do {
            out << v->pos[0] << " " << v->pos[1] << "\n";
            v = v->next;
        } while (v != nullptr && v != ply.head);
    }
    for (int i = 1; i <= n; ++i) out << i << " ";
    out << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const c_plylist& list) {
    out << list.size() << "\n";
    for (const c_ply& ply : list) out << ply;
    return out;
}

}  // namespace quor2d::detail
