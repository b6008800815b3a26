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

}  // namespace
}  // namespace velkor::library::dialogs
