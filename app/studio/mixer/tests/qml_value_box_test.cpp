// The typed value boxes of a channel strip and the master strip, offscreen
// over the real engine: every value of each control's range shows whole in
// its box, measured by the box's own text layout in its real font, and every
// box stays inside its strip, clear of the control beside it.
#include <QFontInfo>

#include <cmath>

#include "mixer_fixture.hpp"
#include "qml_host.hpp"
#include "velkor/studio/mixer/controls.hpp"

namespace velkor::studio::testing {
namespace {

QRectF value_box_rect_in(QQuickItem* item, QQuickItem* in) {
    return item->mapRectToItem(in, QRectF(0, 0, item->width(), item->height()));
}

class StudioValueBoxQmlTest : public MixerFixture {
  protected:
    MixerQmlHost host;
};

TEST_F(StudioValueBoxQmlTest, EveryValueOfEachRangeShowsWholeInsideItsStrip) {
    makeProject({"Lead"});
    vm->setMixerCollapsed(false);
    ASSERT_TRUE(host.load(kMixerDockQml, {{"vm", QVariant::fromValue<QObject*>(vm.get())}}));
    host.settle();
    QQuickItem* strip = host.find(QStringLiteral("strip.Lead"));
    QQuickItem* master = host.find(QStringLiteral("masterStrip"));
    ASSERT_TRUE(strip && master);

    const struct {
        const char* control;
        QQuickItem* strip;
        const char* neighbour;  // the control beside it, which its box must not reach
        double step;            // finer than the text shows
    } controls[] = {
        {"fader", strip, "meter", 0.05},
        {"pan", strip, "sendA", 0.005},
        {"sendA", strip, "sendB", 0.0025},
        {"sendB", strip, nullptr, 0.0025},
        {"masterFader", master, "masterMeter", 0.05},
        {"ceiling", master, "release", 0.01},
        {"release", master, "gainReduction", 0.5},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control);
        QQuickItem* control = mixer_item_named(c.strip, QString::fromLatin1(c.control));
        ASSERT_TRUE(control);
        QQuickItem* box = mixer_item_named(control, QStringLiteral("typedBox"));
        ASSERT_TRUE(box);
        QObject* rules = control->property("presenter").value<QObject*>();
        ASSERT_TRUE(rules);
        auto* field = rules->property("field").value<StudioTypedValueField*>();
        ASSERT_TRUE(field);
        // The box draws in the face its width was fitted to.
        const QFont drawn = box->property("font").value<QFont>();
        EXPECT_EQ(QFontInfo(drawn).family(), QFontInfo(StudioTypedValueField::font()).family());
        EXPECT_EQ(drawn.pixelSize(), 9);

        // Inside its strip, clear of its neighbour.
        const QRectF inStrip = value_box_rect_in(box, c.strip);
        EXPECT_GE(inStrip.left(), 0);
        EXPECT_LE(inStrip.right(), c.strip->width());
        if (c.neighbour) {
            QQuickItem* next = mixer_item_named(c.strip, QString::fromLatin1(c.neighbour));
            ASSERT_TRUE(next);
            EXPECT_LE(inStrip.right(), value_box_rect_in(next, c.strip).left());
        }

        const double room = box->width() - box->property("leftPadding").toDouble() -
                            box->property("rightPadding").toDouble();
        const double lower = field->lower(), upper = field->upper();
        int cut = 0;
        QString firstCut;
        const int n = static_cast<int>(std::round((upper - lower) / c.step));
        for (int i = 0; i <= n; ++i) {
            field->setValue(lower + (upper - lower) * i / n);
            const double text = box->property("contentWidth").toDouble();
            EXPECT_EQ(box->property("text").toString(), field->format(field->value()));
            if (text > room) {
                if (!cut++) firstCut = box->property("text").toString();
            }
        }
        EXPECT_EQ(cut, 0) << "first cut: " << firstCut.toStdString() << " in " << room;
    }

    // The text that was cut before, on a channel fader.
    auto* fader = mixer_item_named(strip, QStringLiteral("fader"))
                      ->property("presenter")
                      .value<StudioFaderControl*>();
    ASSERT_TRUE(fader);
    QQuickItem* faderBox = mixer_item_named(mixer_item_named(strip, QStringLiteral("fader")),
                                            QStringLiteral("typedBox"));
    fader->field()->setValue(-24);
    EXPECT_EQ(faderBox->property("text").toString(), QStringLiteral("-24.0 dB"));
    EXPECT_LE(faderBox->property("contentWidth").toDouble(), faderBox->width() - 2);
}

}  // namespace
}  // namespace velkor::studio::testing
