/*
 * Tells a mistyped command word from a file name by counting its edits to each known name and
 * keeping the closest.
 */
#include "tools/quarn-xm/subcommand_guess.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace {
constexpr int MostEditsOfAMisspelling = 2; // "rendr", "inof", "paly" are one; "song" is four from "info"
} // namespace

int wordDistance(const std::string& a, const std::string& b) {
    // Rows i - 2, i - 1 and i of the table of distances between prefixes.
    std::vector<int> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            // Crossed neighbours cost one edit on top of the prefixes before both letters: "paly"
            // to "play" gives 1, where substitutions alone would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After both swaps previous holds the row just filled and before the one above it; current
        // gets the oldest row, which the next pass overwrites.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::string misspeltSubcommand(const std::string& word, const std::vector<std::string>& names) {
    struct stat info {};
    if (word.empty() || word.find_first_of("/.") != std::string::npos || stat(word.c_str(), &info) == 0)
        return {};
    std::string nearest;
    int fewest = INT_MAX;
    for (const std::string& name : names) {
        const int edits = wordDistance(word, name);
        // Strictly fewer, so the earlier name wins a tie.
        if (edits < fewest) {
            fewest = edits;
            nearest = name;
        }
    }
    // With no names, fewest stays INT_MAX and the result is empty.
    return fewest <= MostEditsOfAMisspelling ? nearest : std::string{};
}
