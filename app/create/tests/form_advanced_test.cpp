// Guidance and the advanced controls without a window: the sliders' snapping,
// the pickers' tables and spoken values, the readouts, and the presenter's
// number fields in two locales over the real parameter model (refused text
// shows the stored value again; stored values outside a control's limits
// stay until that control is used).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "velkor/create/form_rules.hpp"
#include "velkor/create/parameter_form_presenter.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::MusicParameters;

namespace {

// The form holds a pointer to the model, so the model is declared first: members are destroyed in
// reverse order, and the form goes while the model still exists. The locale is always given to the
// form explicitly, which keeps these tests independent of the machine's own locale.
struct AdvancedRig {
    MusicParametersModel model;
    ParameterFormPresenter form;
    explicit AdvancedRig(const char* locale = "en_US") {
        form.setParameters(&model);
        form.setLocale(QLocale(QString::fromLatin1(locale)));
    }
    const MusicParameters& p() const { return model.value(); }
    // Writes straight to the model, past the form's limits and snapping, so tests can store values
    // that the controls themselves would not produce. All changes made in one call reach the model
    // in a single setValue.
    void edit(auto change) {
        MusicParameters v = model.value();
        change(v);
        model.setValue(v);
    }
};

// Whether v is exactly the double its own decimal text with `places` reads back as.
bool isCleanDecimal(double v, int places) {
    // Comparing with == is deliberate. The sum 0.1 + 2 x 0.1 is slightly above 0.3; it prints as
    // "0.3" with one place, and that text reads back as a different double, so the sum is not
    // clean.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    return std::stod(buf) == v;
}

}  // namespace

TEST(AdvancedRules, SlidersStoreTheirBoundsAndWholeStepsOnly) {
    struct Case {
        const char* name;
        SliderRange range;
        int places;
    };
    const Case cases[] = {{"CFG guidance", kCfgGuidanceRange, 1},
                          {"LM temperature", kLmTemperatureRange, 1},
                          {"LM guidance", kLmGuidanceRange, 1},
                          {"top-p", kLmTopPRange, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SliderRange& r = c.range;
        // Exact equality matters at both ends: a bound must come back as the same double, not as a
        // nearby result of step arithmetic.
        EXPECT_EQ(snapToSlider(r.low, r), r.low);
        EXPECT_EQ(snapToSlider(r.high, r), r.high);
        EXPECT_EQ(snapToSlider(r.low - 5, r), r.low);
        EXPECT_EQ(snapToSlider(r.high + 5, r), r.high);
        // NaN compares false with everything, so an ordinary clamp would let it through. The rule
        // is that it lands on the low bound.
        EXPECT_EQ(snapToSlider(std::numeric_limits<double>::quiet_NaN(), r), r.low);
        // A slider's positions as its handle sweeps 1,000 pixels, as a slider reports them.
        for (int px = 0; px <= 1000; ++px) {
            const double pos = r.low + (r.high - r.low) * px / 1000.0;
            const double v = snapToSlider(pos, r);
            // Steps are counted from the low bound, not from zero. The division may round, hence
            // the small tolerance here; the exact value is checked by the decimal test that
            // follows. The ASSERT forms stop at the first bad position instead of reporting up to
            // 1,001 of them.
            const double steps = (v - r.low) / r.step;
            ASSERT_NEAR(steps, std::round(steps), 1e-9) << pos;
            ASSERT_TRUE(isCleanDecimal(v, c.places)) << pos << " -> " << v;
            ASSERT_GE(v, r.low);
            ASSERT_LE(v, r.high);
        }
    }
    // The case that float steps get wrong: 0.1 + 2 x 0.1.
    EXPECT_EQ(snapToSlider(0.3, kLmTemperatureRange), 0.3);
    EXPECT_EQ(snapToSlider(0.7, kLmTopPRange), 0.7);
    // 4.4 is 0.1 away from 4.5 but 0.4 away from 4.0, so it goes up to the nearer half.
    EXPECT_EQ(snapToSlider(4.4, kCfgGuidanceRange), 4.5);
}

TEST(AdvancedRules, PickerTablesAndSpokenValues) {
    const auto& ts = timeSignatureOptions();
    ASSERT_EQ(ts.size(), 4u);
    // An option has separate texts: this row is shown as "6/8 (Compound)", stored as "6" and
    // spoken as "6/8 Compound". Only the stored text is used for lookup.
    EXPECT_STREQ(ts[3].shown, "6/8 (Compound)");
    EXPECT_STREQ(ts[3].stored, "6");
    struct Case {
        const char* stored;
        // An index of -1 means the stored text is not in that table; the spoken form then falls
        // back to the stored text itself.
        int timeIndex;
        const char* timeSpoken;
        int languageIndex;
        const char* languageSpoken;
    };
    const Case cases[] = {
        {"4", 0, "4/4 Standard", -1, "4"},
        {"6", 3, "6/8 Compound", -1, "6"},
        {"5", -1, "5", -1, "5"},
        {"", -1, "", 0, "Auto-detect"},
        {"pt", -1, "pt", -1, "pt"},
        {"en", -1, "en", 1, "en"},
        {"es", -1, "es", 7, "es"},
    };
    // Every stored text is looked up in both tables, so "4" is found as a time signature and
    // missed as a language. The empty text is a real language entry, index 0, yet unknown as a
    // time signature. "en" and "es" are in the language table but are still spoken as their bare
    // codes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(optionIndex(timeSignatureOptions(), c.stored), c.timeIndex);
        EXPECT_EQ(timeSignatureSpoken(c.stored), c.timeSpoken);
        EXPECT_EQ(optionIndex(vocalLanguageOptions(), c.stored), c.languageIndex);
        EXPECT_EQ(vocalLanguageSpoken(c.stored), c.languageSpoken);
    }
    EXPECT_EQ(optionIndex(inferMethodOptions(), "ode"), 0);
    EXPECT_EQ(optionIndex(inferMethodOptions(), "sde"), 1);
    // An unknown method must give -1 and not fall back to the first entry, or the picker would
    // show a choice that is not stored.
    EXPECT_EQ(optionIndex(inferMethodOptions(), "euler"), -1);
}

TEST(AdvancedForm, ReadoutsHaveFixedPlacesInEveryLocale) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        AdvancedRig f(locale);
        // Readouts keep the point even under de_DE, unlike the number fields, which use the
        // locale's comma.
        EXPECT_EQ(f.form.readout(4.5, 1), "4.5");
        EXPECT_EQ(f.form.readout(7, 1), "7.0");
        EXPECT_EQ(f.form.readout(25, 1), "25.0");
        EXPECT_EQ(f.form.readout(0.9, 2), "0.90");
        EXPECT_EQ(f.form.readout(2.5, 1), "2.5");
    }
}

TEST(AdvancedForm, NumberFieldsCommitThroughTheirBindings) {
    struct Step {
        const char* field;
        const char* text;
        // Accepted means the text could be read as a number, not that it was stored unchanged:
        // "-2" for shift is accepted and stored as 0.
        bool accepted;
        // Each row lists all four stored values, so a commit that disturbs another field fails
        // too.
        double shift, start, end;
        qint64 topK;
    };
    // From shift 3, interval 0.3 / 0.6, top-k 0; each row's stored values after it.
    const Step steps[] = {
        {"shift", "-2", true, 0, 0.3, 0.6, 0},
        {"shift", "0", true, 0, 0.3, 0.6, 0},
        {"shift", "12.5", true, 12.5, 0.3, 0.6, 0},
        {"shift", "abc", false, 12.5, 0.3, 0.6, 0},
        {"shift", "inf", false, 12.5, 0.3, 0.6, 0},
        {"shift", "nan", false, 12.5, 0.3, 0.6, 0},
        {"shift", "", false, 12.5, 0.3, 0.6, 0},
        {"end", "0.2", true, 12.5, 0.3, 0.3, 0},
        {"end", "0.6", true, 12.5, 0.3, 0.6, 0},
        {"start", "0.9", true, 12.5, 0.6, 0.6, 0},
        {"start", "-1", true, 12.5, 0, 0.6, 0},
        {"end", "5", true, 12.5, 0, 1, 0},
        {"start", "1e400", false, 12.5, 0, 1, 0},
        {"topK", "-5", true, 12.5, 0, 1, 0},
        {"topK", "40", true, 12.5, 0, 1, 40},
        {"topK", "2.5", false, 12.5, 0, 1, 40},
        {"topK", "9223372036854775808", false, 12.5, 0, 1, 40},
        {"topK", "9223372036854775807", true, 12.5, 0, 1, 9223372036854775807LL},
    };
    AdvancedRig f;
    f.edit([](MusicParameters& p) { p.cfgIntervalStart = 0.3, p.cfgIntervalEnd = 0.6; });
    EXPECT_EQ(f.form.lmTopKText(), "0");
    // The rows build on each other, so their order matters. The edited end of the interval gives
    // way, never the other one: with start 0.3, an end of 0.2 becomes 0.3; with end 0.6, a start
    // of 0.9 becomes 0.6. Outer limits are 0 and 1, so -1 gives 0 and 5 gives 1. Refused are
    // "1e400", too large for a double, and 9223372036854775808, one above the largest qint64.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.field) + " " + s.text);
        const QString field = QString::fromLatin1(s.field), text = QString::fromLatin1(s.text);
        // A new spy for each row starts its count at zero, and it must exist before the commit to
        // hear the signal.
        QSignalSpy shown(&f.form, field == "shift"   ? &ParameterFormPresenter::shiftTextChanged
                                  : field == "start" ? &ParameterFormPresenter::cfgIntervalStartTextChanged
                                  : field == "end"   ? &ParameterFormPresenter::cfgIntervalEndTextChanged
                                                     : &ParameterFormPresenter::lmTopKTextChanged);
        const bool accepted = field == "shift"   ? f.form.commitShift(text)
                              : field == "start" ? f.form.commitCfgIntervalStart(text)
                              : field == "end"   ? f.form.commitCfgIntervalEnd(text)
                                                 : f.form.commitLmTopK(text);
        EXPECT_EQ(accepted, s.accepted);
        EXPECT_EQ(f.p().shift, s.shift);
        EXPECT_EQ(f.p().cfgIntervalStart, s.start);
        EXPECT_EQ(f.p().cfgIntervalEnd, s.end);
        EXPECT_EQ(f.p().lmTopK, s.topK);
        // The field is told to show the stored value again, refused or not.
        EXPECT_GE(shown.count(), 1);
    }
}

TEST(AdvancedForm, DecimalCommaLocaleShowsAndAcceptsItsOwnForm) {
    AdvancedRig f("de_DE");
    f.edit([](MusicParameters& p) { p.cfgIntervalStart = 0.5, p.shift = 12.25; });
    EXPECT_EQ(f.form.cfgIntervalStartText(), "0,5");
    EXPECT_EQ(f.form.shiftText(), "12,25");
    EXPECT_TRUE(f.form.commitCfgIntervalEnd("0,75"));
    EXPECT_EQ(f.p().cfgIntervalEnd, 0.75);
    EXPECT_EQ(f.form.cfgIntervalEndText(), "0,75");
    EXPECT_TRUE(f.form.commitShift("0,5"));
    EXPECT_EQ(f.p().shift, 0.5);
    EXPECT_FALSE(f.form.commitShift("abc"));
    EXPECT_EQ(f.p().shift, 0.5);

    // The default locale is read at each use when none is set.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    MusicParametersModel model;
    // No setLocale call here, so this form depends on the process-wide default locale.
    ParameterFormPresenter plain;
    plain.setParameters(&model);
    EXPECT_TRUE(plain.commitShift("2,5"));
    EXPECT_EQ(model.value().shift, 2.5);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The same form, built while the default was de_DE, now writes a point, so it has not kept the
    // earlier locale.
    EXPECT_EQ(plain.shiftText(), "2.5");
    // The default locale is shared by the whole process; putting it back keeps later tests from
    // inheriting en_US.
    QLocale::setDefault(QLocale::system());
}

// The system's locale changing while the form is open: every text in the
// locale is signalled and reads in the new one; a form given its own locale
// keeps it and hears nothing.
TEST(AdvancedForm, LocaleTextsFollowTheSystemsLocaleChange) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    MusicParametersModel model;
    MusicParameters v = model.value();
    // 12000 and the seed are large enough to need digit grouping, so the group separator is
    // checked as well as the decimal mark.
    v.shift = 2.5, v.cfgIntervalStart = 0.5, v.cfgIntervalEnd = 0.75, v.lmTopK = 12000;
    v.seed = 1234567;
    model.setValue(v);
    ParameterFormPresenter plain;
    plain.setParameters(&model);
    // This form has the same locale as the current default, but set explicitly; that is the only
    // reason it should ignore the change below.
    AdvancedRig fixed("en_US");
    fixed.model.setValue(v);

    using Text = QString (ParameterFormPresenter::*)() const;
    using Signal = void (ParameterFormPresenter::*)();
    // Pairs each text getter with its change signal through member pointers, so one loop can check
    // all five fields on both forms.
    struct Case {
        const char* name;
        Text text;
        Signal signal;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"shift", &ParameterFormPresenter::shiftText, &ParameterFormPresenter::shiftTextChanged,
         "2.5", "2,5"},
        {"start", &ParameterFormPresenter::cfgIntervalStartText,
         &ParameterFormPresenter::cfgIntervalStartTextChanged, "0.5", "0,5"},
        {"end", &ParameterFormPresenter::cfgIntervalEndText,
         &ParameterFormPresenter::cfgIntervalEndTextChanged, "0.75", "0,75"},
        {"top-k", &ParameterFormPresenter::lmTopKText, &ParameterFormPresenter::lmTopKTextChanged,
         "12,000", "12.000"},
        {"seed", &ParameterFormPresenter::seedText, &ParameterFormPresenter::seedTextChanged,
         "1,234,567", "1.234.567"},
    };
    // QSignalSpy is a QObject and cannot be copied or moved, so the vectors hold pointers to the
    // spies.
    std::vector<std::unique_ptr<QSignalSpy>> heard, heardFixed;
    for (const Case& c : cases) {
        EXPECT_EQ((plain.*c.text)(), c.before) << c.name;
        heard.push_back(std::make_unique<QSignalSpy>(&plain, c.signal));
        heardFixed.push_back(std::make_unique<QSignalSpy>(&fixed.form, c.signal));
    }
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QEvent change(QEvent::LocaleChange);
    // Setting the default locale sends no event by itself, so the test delivers one, after the new
    // default is in place for slots that reread their text. sendEvent runs the handlers before it
    // returns and does not take ownership, so a stack event works and the counts are ready at
    // once. An application instance must exist.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(heard[i]->count(), 1) << c.name;
        EXPECT_EQ((plain.*c.text)(), c.after) << c.name;
        EXPECT_EQ(heardFixed[i]->count(), 0) << c.name;
        EXPECT_EQ((fixed.form.*c.text)(), c.before) << c.name;
    }
    QLocale::setDefault(QLocale::system());
}

TEST(AdvancedForm, StoredValuesOutsideTheLimitsStayUntilTheirControlIsUsed) {
    AdvancedRig f;
    // The interval is stored crossed, start 0.8 above end 0.2, and the three picker texts are in
    // none of their tables.
    f.edit([](MusicParameters& p) {
        p.guidanceScale = 25, p.lmTemperature = 3.0, p.lmCfgScale = 12, p.lmTopP = 1.5;
        p.shift = -4, p.cfgIntervalStart = 0.8, p.cfgIntervalEnd = 0.2, p.lmTopK = -3;
        p.timeSignature = "5", p.vocalLanguage = "pt", p.inferMethod = "euler";
    });
    // A full copy, taken before any control is used, to compare the untouched fields with later.
    const MusicParameters before = f.p();
    EXPECT_EQ(f.form.readout(f.p().guidanceScale, 1), "25.0");
    EXPECT_EQ(f.form.shiftText(), "-4");
    EXPECT_EQ(f.form.lmTopKText(), "-3");
    EXPECT_EQ(f.form.timeSignatureIndex("5"), -1);
    EXPECT_EQ(f.form.timeSignatureSpoken("5"), "5");
    EXPECT_EQ(f.form.vocalLanguageIndex("pt"), -1);
    EXPECT_EQ(f.form.inferMethodIndex("euler"), -1);
    // Using one control changes only its own field.
    f.form.moveLmTopP(1.0);
    EXPECT_EQ(f.p().lmTopP, 1.0);
    EXPECT_EQ(f.p().guidanceScale, before.guidanceScale);
    EXPECT_EQ(f.p().lmTemperature, before.lmTemperature);
    EXPECT_EQ(f.p().lmCfgScale, before.lmCfgScale);
    EXPECT_EQ(f.p().shift, before.shift);
    EXPECT_EQ(f.p().cfgIntervalStart, before.cfgIntervalStart);
    EXPECT_EQ(f.p().lmTopK, before.lmTopK);
    f.form.moveGuidanceScale(19.9);
    // The stored 25 plays no part in the result: the new position 19.9 is snapped to the nearest
    // step, 20.0.
    EXPECT_EQ(f.p().guidanceScale, 20.0);
    f.form.moveLmTemperature(2.04);
    EXPECT_EQ(f.p().lmTemperature, 2.0);
    f.form.moveLmCfgScale(0.5);
    EXPECT_EQ(f.p().lmCfgScale, 0.5);
}

TEST(AdvancedForm, EveryControlLeavesTheRepetitionPenaltyAlone) {
    AdvancedRig f;
    // 1.37 lies on neither a 0.1 nor a 0.05 grid, so any snapping applied to this field by mistake
    // would change it.
    f.edit([](MusicParameters& p) { p.lmRepetitionPenalty = 1.37; });
    f.form.moveGuidanceScale(7.2);
    f.form.moveLmTemperature(0.33);
    f.form.moveLmCfgScale(3.3);
    f.form.moveLmTopP(0.47);
    f.form.commitShift("1.5");
    f.form.commitCfgIntervalStart("0.1");
    f.form.commitCfgIntervalEnd("0.9");
    f.form.commitLmTopK("50");
    // Each slider goes to its nearest step: 7.2 is 0.2 from 7.0 and 0.3 from 7.5, while 3.3 is
    // nearer to 3.5 than to 3.0, and 0.47 nearer to 0.45 than to 0.50.
    EXPECT_EQ(f.p().guidanceScale, 7.0);
    EXPECT_EQ(f.p().lmTemperature, 0.3);
    EXPECT_EQ(f.p().lmCfgScale, 3.5);
    EXPECT_EQ(f.p().lmTopP, 0.45);
    EXPECT_EQ(f.p().lmRepetitionPenalty, 1.37);
}
