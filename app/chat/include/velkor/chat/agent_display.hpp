#pragma once
// What the chat screens show of an agent and a model: the accent colour read
// from its text, and model ids shortened for display.

#include <QColor>
#include <QString>

namespace velkor::chat {

// An accent text to a colour (sRGB, opaque): the text without the characters
// other than letters and digits at either end, read as hexadecimal (an
// optional "0x", up to the first character that is no hex digit); six
// characters give red, green and blue, any other length the look of "#2563EB".
QColor colorFromHex(const QString& text);

enum class ModelNameForm {
    Plain,   // the override bar's: hyphens kept
    Header,  // the chat header's: every hyphen left becomes a space
};

// The id without its publisher prefix and its format markers.
QString friendlyModelName(const QString& modelID, ModelNameForm form = ModelNameForm::Plain);

}  // namespace velkor::chat
