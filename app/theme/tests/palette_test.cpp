// The studio palette: dark, every text readable on the surface it sits on, in
// every colour group; and a Qt Quick window set to it hands it to the style's
// controls and popups.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <memory>

#include "velkor/theme/studio_palette.hpp"

namespace velkor::theme {
namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each sRGB channel is
// made linear before it is weighted, so a mid grey of 0.5 comes out near 0.21.
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The lighter colour goes on top, so the argument order doesn't matter and the result is at least
// 1: white against black gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(StudioPalette, TextReadsOnItsSurfaceInEveryGroup) {
    const QPalette p = studio_palette();
    struct Pair {
        QPalette::ColorRole text, surface;
    };
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (Pair pr : {Pair{QPalette::WindowText, QPalette::Window},
                        Pair{QPalette::Text, QPalette::Base},
                        Pair{QPalette::Text, QPalette::AlternateBase},
                        Pair{QPalette::ButtonText, QPalette::Button},
                        Pair{QPalette::ToolTipText, QPalette::ToolTipBase},
                        Pair{QPalette::HighlightedText, QPalette::Highlight}}) {
            // Disabled text is dimmer, yet still legible.
            const double least = g == QPalette::Disabled ? 3.0 : 4.5;
            EXPECT_GE(contrast(p.color(g, pr.text), p.color(g, pr.surface)), least)
                << g << " " << pr.text << " on " << pr.surface;
        }
        // Contrast alone would also pass for dark text on a light surface, so the surface itself
        // is held dark: below 0.05, white on it has a contrast above 1.05 / 0.10 = 10.5.
        EXPECT_LT(luminance(p.color(g, QPalette::Window)), 0.05) << g;
        EXPECT_LT(luminance(p.color(g, QPalette::ToolTipBase)), 0.05) << g;
    }
    // Without a group, color() reads the palette's current group, Active unless changed, so both
    // contrasts use the same Base and differ in the text alone.
    EXPECT_LT(contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Base)),
              contrast(p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Base)));
}

TEST(StudioPalette, AWindowHandsItToItsControlsAndPopups) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 300; height: 200
    property alias button: button
    property alias menu: menu
    Button { id: button; text: "Done"; ToolTip.text: "Closes the sheet" }
    Menu { id: menu; MenuItem { text: "Synth" } }
})",
                      QUrl("qrc:/palette_test.qml"));
    // Creation is split in two so that the palette is set on the window before completeCreate()
    // finishes its controls. The unique_ptr owns the window from here on.
    std::unique_ptr<QObject> window(component.beginCreate(engine.rootContext()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    apply_studio_palette(window.get());
    component.completeCreate();

    const QPalette p = studio_palette();
    // Reads a colour by property names, through the palette object and then its group object.
    // Neither step is checked for null, so the object must have a palette and the group must
    // exist.
    auto colour = [](QObject* o, const char* group, const char* role) {
        auto* pal = o->property("palette").value<QObject*>();
        return pal->property(group).value<QObject*>()->property(role).value<QColor>();
    };
    auto* button = window->property("button").value<QObject*>();
    auto* menu = window->property("menu").value<QObject*>();
    ASSERT_TRUE(button && menu);
    EXPECT_EQ(colour(button, "active", "button"), p.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(colour(button, "disabled", "buttonText"),
              p.color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_EQ(colour(menu, "active", "base"), p.color(QPalette::Base));
    EXPECT_EQ(colour(menu, "active", "highlight"), p.color(QPalette::Highlight));
    // A tooltip made later, as the help tips make theirs, inherits it too.
    QQmlComponent tipMaker(&engine);
    tipMaker.setData("import QtQuick.Controls\nToolTip { text: \"Closes the sheet\" }",
                     QUrl("qrc:/palette_tip.qml"));
    // The parent is set during creation, which ties the tip to the button and so to the window's
    // palette. The caller owns the tip; its owner is declared after the window and so destroys it
    // while the button still exists.
    QObject* tip = tipMaker.createWithInitialProperties(
        {{"parent", QVariant::fromValue(qobject_cast<QQuickItem*>(button))}});
    ASSERT_TRUE(tip) << tipMaker.errorString().toStdString();
    std::unique_ptr<QObject> tipOwner(tip);
    EXPECT_EQ(colour(tip, "active", "toolTipBase"), p.color(QPalette::ToolTipBase));
    EXPECT_EQ(colour(tip, "active", "toolTipText"), p.color(QPalette::ToolTipText));

    // An object without a palette is left alone.
    QObject plain;
    // Neither call has a result to compare: the test passes if both return without a crash, for an
    // object with no palette and for null.
    apply_studio_palette(&plain);
    apply_studio_palette(nullptr);
}

}  // namespace
}  // namespace velkor::theme
