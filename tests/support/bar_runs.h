#pragma once
// The bars and spaces a scan line crosses, to measure printed codes against whole modules.

#include <vector>

namespace qm::test {

// The lengths of the runs of marked (non-zero) and unmarked cells between the first and the
// last marked one, in order; none when nothing is marked.
template <class Cell>
std::vector<int> runsBetweenMarks(const Cell* p, int n) {
    std::vector<int> runs;
    int first = 0;
    while (first < n && p[first] == 0) ++first;
    int last = n - 1;
    while (last >= first && p[last] == 0) --last;
    for (int i = first; i <= last;) {
        int j = i;
        while (j <= last && (p[j] != 0) == (p[i] != 0)) ++j;
        runs.push_back(j - i);
        i = j;
    }
    return runs;
}

}  // namespace qm::test
