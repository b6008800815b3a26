/*
 * Turns an agent's colour text and a model's identifier into what the chat views show. The colour
 * path trims the text, checks its length in graphemes and reads it as one hexadecimal number that
 * is split into three bytes. The name path strips known publishers and format markers. Both work
 * on their arguments alone and report no error.
 */
#include "velkor/chat/agent_display.hpp"

#include <QTextBoundaryFinder>

#include <array>
#include <cstdint>

namespace velkor::chat {

namespace {

bool isAlphanumeric(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

// Characters as a person counts them.
int graphemeCount(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (finder.toNextBoundary() >= 0) ++n;
    return n;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// A scanner's hexadecimal unsigned 64-bit reading: an optional "0x", then
// digits up to the first that is none; nothing read leaves 0; past 64 bits
// it holds the largest value.
std::uint64_t scanHex(const QString& s) {
    qsizetype i = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexDigit(s[2]) >= 0) i = 2;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0) break;
        // Another digit would push set bits off the top here, so the reading stops at the largest
        // value.
        if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
        value = value << 4 | std::uint64_t(d);
    }
    return value;
}

}  // namespace

QColor colorFromHex(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && !isAlphanumeric(text[from])) ++from;
    while (to > from && !isAlphanumeric(text[to - 1])) --to;
    const QString stripped = text.mid(from, to - from);
    // "#2563EB" is trimmed to six characters and passes; "#FFF" leaves three and gets the fallback
    // blue.
    if (graphemeCount(stripped) != 6) return QColor::fromRgbF(0.145f, 0.388f, 0.922f);
    // Six characters need not be six digits: "12zz34" stops at the first z and reads as 0x12, so
    // red and green are 0 and blue is 18.
    const std::uint64_t v = scanHex(stripped);
    return QColor::fromRgbF(float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f,
                            float(v & 0xFF) / 255.0f);
}

QString friendlyModelName(const QString& modelID, ModelNameForm form) {
    static const std::array<const char*, 5> prefixes = {
        "mlx-community/", "lmstudio-community/", "anthropic/", "google/", "meta-llama/"};
    static const std::array<const char*, 6> markers = {"-4bit", "-8bit",     "-Instruct",
                                                       "-MLX",  "-MXFP4-Q8", "-instruct"};
    QString name = modelID;
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1StringView(p))) name.remove(0, qsizetype(qstrlen(p)));
    // Markers go wherever they stand: "mlx-community/Tiny-7B-Instruct-4bit" becomes "Tiny-7B", or
    // "Tiny 7B" in the header form.
    for (const char* m : markers) name.remove(QLatin1StringView(m), Qt::CaseSensitive);
    if (form == ModelNameForm::Header) name.replace('-', ' ');
    return name;
}

}  // namespace velkor::chat
