#pragma once
// A name set between straight double quotation marks in a message a person
// reads ("Created "Drums"", "the model "x" answered"). The text goes in as it
// stands: no escaping, which is for the engine's wire texts and not for these.

#include <QString>

#include <string>
#include <string_view>

namespace velkor::foundation {

inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

inline QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace velkor::foundation
