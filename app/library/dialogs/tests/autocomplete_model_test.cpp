// The suggestion drop-down's rules without Quick: when it opens and closes,
// what it offers, and what a pick writes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "velkor/library/dialogs/autocomplete_model.hpp"

namespace velkor::library::dialogs {
namespace {

struct AutocompleteRig {
    AutocompleteRig(QStringList suggestions, QString text = {}) : binding(std::move(text)) {
        model.setText(&binding);
        model.setSuggestions(std::move(suggestions));
    }
    foundation::TextBinding binding;
    AutocompleteModel model;
};

TEST(AutocompleteModel, FocusOnAnEmptyFieldOffersTheFirstEightInOrder) {
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString("Artist %1").arg(i);
    AutocompleteRig rig(twelve);
    EXPECT_FALSE(rig.model.dropdownVisible());
    rig.model.setFocused(true);
    EXPECT_TRUE(rig.model.dropdownVisible());
    EXPECT_EQ(rig.model.filteredSuggestions().size(), 12);
    EXPECT_EQ(rig.model.rows(), twelve.mid(0, 8));
    // Focus gone: hidden, though still asked for.
    rig.model.setFocused(false);
    EXPECT_FALSE(rig.model.dropdownVisible());
    EXPECT_TRUE(rig.model.isShowingDropdown());
}

TEST(AutocompleteModel, NoSuggestionsOrNoMatchesShowNoListAndKeepTheText) {
    AutocompleteRig none({});
    none.model.setFocused(true);
    EXPECT_FALSE(none.model.dropdownVisible());

    AutocompleteRig rig({"Rock", "Rockabilly", "Punk Rock"});
    rig.model.setFocused(true);
    rig.binding.setText("jazz");
    EXPECT_FALSE(rig.model.dropdownVisible());
    EXPECT_EQ(rig.binding.text(), "jazz");
    rig.binding.setText("rock");
    EXPECT_TRUE(rig.model.dropdownVisible());
    EXPECT_EQ(rig.model.rows(), (QStringList{"Rockabilly", "Punk Rock"}));
    // Equal to its only match: nothing to offer.
    AutocompleteRig only({"Nova", "Echo"});
    only.model.setFocused(true);
    only.binding.setText("NOVA");
    EXPECT_FALSE(only.model.dropdownVisible());
}

TEST(AutocompleteModel, APickWritesTheSuggestionHidesAndLetsTheFocusGo) {
    AutocompleteRig rig({"Rock", "Rockabilly", "Punk Rock", "Jazz"});
    QSignalSpy release(&rig.model, &AutocompleteModel::releaseFocus);
    rig.model.setFocused(true);
    rig.binding.setText("ro");
    rig.model.pick("Rockabilly");
    EXPECT_EQ(rig.binding.text(), "Rockabilly") << "as written";
    EXPECT_FALSE(rig.model.isShowingDropdown());
    EXPECT_EQ(release.count(), 1);
    rig.model.setFocused(false);
    // Back in the field: only the other entries that hold the picked text, none here.
    rig.model.setFocused(true);
    EXPECT_TRUE(rig.model.isShowingDropdown());
    EXPECT_FALSE(rig.model.dropdownVisible());
    rig.model.pick("Rock");
    rig.model.setFocused(false);
    rig.model.setFocused(true);
    EXPECT_EQ(rig.model.rows(), (QStringList{"Rockabilly", "Punk Rock"}));
}

TEST(AutocompleteModel, ReturnKeepsTheTextAndFocusEscapeAlsoLetsTheFocusGo) {
    AutocompleteRig rig({"Nova", "Novalis"});
    QSignalSpy release(&rig.model, &AutocompleteModel::releaseFocus);
    rig.model.setFocused(true);
    rig.binding.setText("Nov");
    rig.model.returnPressed();
    EXPECT_EQ(rig.binding.text(), "Nov") << "no suggestion is taken";
    EXPECT_FALSE(rig.model.dropdownVisible());
    EXPECT_TRUE(rig.model.isFocused());
    EXPECT_EQ(release.count(), 0);
    // Typing on opens it again.
    rig.binding.setText("Nova");
    EXPECT_TRUE(rig.model.dropdownVisible());
    rig.model.escapePressed();
    EXPECT_FALSE(rig.model.dropdownVisible());
    EXPECT_EQ(release.count(), 1);
    // A change made elsewhere while unfocused opens nothing.
    rig.model.setFocused(false);
    rig.binding.setText("N");
    EXPECT_FALSE(rig.model.isShowingDropdown());
}

// A list that cannot show (no focus, or closed by Return) does not follow a
// library's worth of names or the text; it opens on the matches of that moment.
TEST(AutocompleteModel, AClosedListFollowsNothingAndOpensOnTheCurrentMatches) {
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QString("Artist %1").arg(i, 4, 10, QChar('0'));
    struct Case {
        const char* what;
        bool focused;  // else unfocused; focused means closed by Return
    };
    for (const Case c : {Case{"unfocused", false}, Case{"closed by Return", true}}) {
        SCOPED_TRACE(c.what);
        AutocompleteRig rig({"Nova", "Novalis"});
        rig.model.setFocused(true);
        ASSERT_EQ(rig.model.rows(), (QStringList{"Nova", "Novalis"}));
        if (c.focused)
            rig.model.returnPressed();
        else
            rig.model.setFocused(false);
        QSignalSpy matches(&rig.model, &AutocompleteModel::matchesChanged);
        QSignalSpy shown(&rig.model, &AutocompleteModel::dropdownVisibleChanged);
        rig.model.setSuggestions(many);
        rig.model.setSuggestions(many + QStringList{"Artist 19"});
        EXPECT_EQ(matches.size(), 0);
        EXPECT_EQ(shown.size(), 0);
        EXPECT_FALSE(rig.model.dropdownVisible());

        // Opened: typing in the focused field, or focus coming back.
        if (c.focused) {
            rig.binding.setText("Artist 19");
        } else {
            rig.binding.setText("Artist 19");
            EXPECT_EQ(matches.size(), 0) << "a change made elsewhere";
            rig.model.setFocused(true);
        }
        EXPECT_TRUE(rig.model.dropdownVisible());
        EXPECT_EQ(matches.size(), 1);
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(rig.model.filteredSuggestions().size(), 100);
        QStringList first;
        for (int i = 1900; i < 1908; ++i)
            first << QString("Artist %1").arg(i);
        EXPECT_EQ(rig.model.rows(), first);

        // Open, it follows at once.
        rig.model.setSuggestions({"Artist 1999x", "Nova"});
        EXPECT_EQ(rig.model.rows(), QStringList{"Artist 1999x"});
    }
}

}  // namespace
}  // namespace velkor::library::dialogs
