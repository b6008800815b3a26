/*
 * Turns the separator's results into what a session needs: parts in a fixed order with display
 * names, a session title, and a readable message when the separator refuses.
 */
#include "velkor/stem_sessions/stem_separation.hpp"

#include <algorithm>
#include <cctype>

namespace velkor::stem_sessions {

namespace {

bool blank(char c) {
    // The cast matters: a negative char, as in UTF-8 text, is undefined input for isspace.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lowers what follows each first letter, so "LEAD vocals" becomes "Lead Vocals". Only white space
// starts a new word.
std::string capitalised(std::string_view s) {
    std::string out(s);
    bool start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = false;
    }
    return out;
}

// Ignores case. An unknown name gets the length of the list as its rank and so sorts after the
// known ones.
size_t rank(std::string_view name) {
    const std::string low = lowered(name);
    const auto* it = std::find(StemSeparation::canonicalOrder.begin(),
                               StemSeparation::canonicalOrder.end(), low);
    return static_cast<size_t>(it - StemSeparation::canonicalOrder.begin());
}

}  // namespace

std::vector<StemSeparation::Input> StemSeparation::orderedInputs(const StemFiles& stems) {
    // The map already orders equal ranks by name, as returned.
    std::vector<std::pair<std::string, std::string>> entries(stems.begin(), stems.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    std::vector<Input> out;
    out.reserve(entries.size());
    for (const auto& [name, path] : entries)
        out.push_back({capitalised(name), std::filesystem::path(path)});
    return out;
}

std::string StemSeparation::sessionName(std::string_view title) {
    const std::string_view t = trimmed(title);
    // A title of nothing but white space counts as empty.
    if (t.empty()) return "Separated Stems";
    return std::string(t) + " \u2014 Stems";
}

std::string StemSeparationRefusal::message(std::string_view errorDescription) {
    std::string text(trimmed(errorDescription));
    if (text.empty()) text = "The separator refused without saying why.";
    const std::string low = lowered(text);
    // Markers are sought in the lowered copy, so they must be lower case themselves. The returned
    // text keeps its own case, and the first match returns, so the hint is added once.
    for (std::string_view marker : missingDependencyMarkers)
        if (low.find(marker) != std::string::npos) return text + "\n\n" + std::string(kInstallHint);
    return text;
}

std::string StemSeparationRefusal::message(const std::exception& error) {
    return message(std::string_view(error.what()));
}

}  // namespace velkor::stem_sessions
