// Union-find over indices 0 .. n-1: group[i] is the entry i points at, a
// group's root points at itself. Callers start with group[i] = i and unite
// two groups by pointing one root at the other.
#pragma once

#include <vector>

namespace quor2d::detail {

// The root of r's group; every entry on the way then points at the root. A
// loop, not a recursion: a chain may be as long as there are entries.
inline int groupRoot(std::vector<int>& group, int r) {
    int root = r;
    while (group[root] != root) root = group[root];
    while (group[r] != root) {
        int up = group[r];
        group[r] = root;
        r = up;
    }
    return root;
}

}  // namespace quor2d::detail
