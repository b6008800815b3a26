// Accent colours read from their texts and model ids shortened for display.
#include <gtest/gtest.h>

#include "velkor/chat/agent_display.hpp"

namespace velkor::chat {
namespace {

// Checks two text-to-display helpers against tables of inputs and exact results. The colour cases
// build their expected values from fractions of 255, then also require full opacity and the RGB
// spec, so a colour that merely looks right still fails. The name cases ask for one id twice, in
// the default form and in the header form.
QColor rgb(int r, int g, int b) {
    return QColor::fromRgbF(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}

// Six characters left after trimming decide between scan and fallback. The scan keeps what it read
// before the first bad digit: `12345Z` yields 0x012345, hence red 0x01, green 0x23, blue 0x45,
// while `GHIJKL` yields black.
TEST(AccentColour, TheScannerAndItsFallback) {
    // Close to `#2563eb` but not equal to it: QColor compares 16-bit channels, and red is about
    // 9503 here against 9509 for 0x25. A parse can therefore not pass for the fallback.
    const QColor fallback = QColor::fromRgbF(0.145f, 0.388f, 0.922f);
    struct Case {
        const char* text;
        QColor colour;
    } cases[] = {
        {"#2563eb", rgb(0x25, 0x63, 0xEB)},
        {"2563EB", rgb(0x25, 0x63, 0xEB)},
        {"  #F97316;  ", rgb(0xF9, 0x73, 0x16)},
        {"#FFF", fallback},
        {"#2563EBFF", fallback},
        {"", fallback},
        {"GHIJKL", rgb(0, 0, 0)},
        {"12345Z", rgb(0x01, 0x23, 0x45)},
        {"0x123456", fallback},  // eight characters
        {"0x1234", rgb(0x00, 0x12, 0x34)},
        {"#ÄBCDEF", rgb(0, 0, 0)},  // a letter, so kept, and no hex digit
        {"#00ff00#", rgb(0, 0xFF, 0)},
    };
    for (const auto& c : cases) {
        // Decoded as UTF-8 so that Ä counts as one character and its case keeps a length of six.
        const QColor got = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.colour) << c.text << " gave " << got.name().toStdString();
        EXPECT_EQ(got.alphaF(), 1.0f) << c.text;
        EXPECT_EQ(got.spec(), QColor::Rgb) << c.text;
    }
    EXPECT_EQ(colorFromHex("#2563eb"), colorFromHex("2563EB"));
}

TEST(FriendlyModelName, BothForms) {
    struct Case {
        const char* id;
        const char* plain;
        const char* header;
    } cases[] = {
        {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "Qwen3-30B-A3B-2507",
         "Qwen3 30B A3B 2507"},
        {"mlx-community/gpt-oss-20b-MXFP4-Q8", "gpt-oss-20b", "gpt oss 20b"},
        {"anthropic/claude-3.5-haiku", "claude-3.5-haiku", "claude 3.5 haiku"},
        {"lmstudio-community/granite-4.0-h-small-MLX-4bit", "granite-4.0-h-small",
         "granite 4.0 h small"},
        {"meta-llama/llama-3.3-70b", "llama-3.3-70b", "llama 3.3 70b"},
        {"google/gemini-2.0-flash", "gemini-2.0-flash", "gemini 2.0 flash"},
        {"gpt4o", "gpt4o", "gpt4o"},
        {"", "", ""},
        // Each prefix once, in order; markers case-sensitive.
        {"anthropic/mlx-community/x", "mlx-community/x", "mlx community/x"},
        {"mlx-community/anthropic/x-4BIT", "x-4BIT", "x 4BIT"},
        {"Llama-3.2-3B-Instruct-4bit-8bit-instruct", "Llama-3.2-3B", "Llama 3.2 3B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(friendlyModelName(c.id), QString::fromUtf8(c.plain)) << c.id;
        EXPECT_EQ(friendlyModelName(c.id, ModelNameForm::Header), QString::fromUtf8(c.header))
            << c.id;
    }
}

}  // namespace
}  // namespace velkor::chat
