// The welcome, account and completion pages' faces, without Quick, and the
// presenter following the publisher store and the stored assistant fields.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "velkor/setup_wizard/summary_faces.hpp"
#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

using velkor::publisher::AuthState;
using velkor::setup_wizard::CompletionRow;
using velkor::setup_wizard::CompletionState;
using velkor::setup_wizard::FeatureRow;

// Whole-vector equality pins the order, the icons and the wording together. The site name passed
// in appears in the first row alone, so changing the argument must leave the other three rows as
// they are.
TEST(SummaryFaces, TheWelcomeRowsNameTheSite) {
    const auto rows = velkor::setup_wizard::welcomeFeatureRows("music.example");
    const std::vector<FeatureRow> expected = {
        {"person.crop.circle", "Sign in to publish on music.example (optional)"},
        {"cpu", "Install ACE-Step music generation engine"},
        {"brain", "Configure AI language model"},
        {"checkmark.circle", "Start creating music!"}};
    EXPECT_EQ(rows, expected);
}

// The signed-in line takes the account name first, then the e-mail, then a fixed fallback. The
// table walks that order and ends with a signed-out account, where the line is empty even though a
// name and an e-mail are passed.
TEST(SummaryFaces, TheAccountPageSignedInWithANameAnEmailOrNeither) {
    using Text = std::optional<std::string>;
    struct Case {
        const char* name;
        bool signedIn;
        Text accountName, email;
        const char* line;
    };
    // An empty string is still a present optional: the name "" beside an e-mail gives "Signed in
    // as " with nothing after it. Only nullopt falls through to the e-mail.
    const Case cases[] = {
        {"a name", true, "Ada", "ada@example.com", "Signed in as Ada"},
        {"only an e-mail", true, std::nullopt, "ada@example.com", "Signed in as ada@example.com"},
        {"neither", true, std::nullopt, std::nullopt, "Signed in as Orbanth Commander user"},
        {"an empty name counts", true, "", "ada@example.com", "Signed in as "},
        {"signed out", false, "Ada", "ada@example.com", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f =
            velkor::setup_wizard::accountFaces(c.signedIn, c.accountName, c.email, "site.example");
        EXPECT_EQ(f.signedIn, c.signedIn);
        EXPECT_EQ(f.signedInText.toStdString(), c.line);
        // The explanation depends on the site alone, so each case expects the same text, signed in
        // or not.
        EXPECT_EQ(f.explanation.toStdString(),
                  "Publishing to site.example requires signing in with your Orbanth Commander "
                  "account. You can also do this later from Settings or the Publisher tab.");
    }
}

// Missing optional things (the sign-in, the assistant) take the "accent" role, while a missing
// engine takes "warning". The provider row is "success" in both states and changes only its
// detail.
TEST(SummaryFaces, TheFourCompletionRowsInEachState) {
    struct Case {
        CompletionState state;
        std::vector<std::pair<const char*, const char*>> rows;  // detail, role
    };
    const Case cases[] = {
        {{false, false, LLMProvider::mlxLocal, false},
         {{"Not signed in \u2014 publish later after signing in", "accent"},
          {"Needs setup", "warning"},
          {"Local MLX", "success"},
          {"Set up later", "accent"}}},
        {{true, true, LLMProvider::openrouter, true},
         {{"Signed in", "success"},
          {"Ready", "success"},
          {"Cloud Provider", "success"},
          {"Connected", "success"}}},
    };
    for (const auto& c : cases) {
        const auto rows = velkor::setup_wizard::completionRows(c.state, "site.example");
        // This has to stop the test, because the loop below indexes four rows and would read past
        // the end of a shorter list.
        ASSERT_EQ(rows.size(), 4u);
        const char* titles[] = {"site.example Account", "ACE-Step Installed", "LLM Configured",
                                "Studio Copilot"};
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(titles[i]);
            EXPECT_EQ(rows[i].icon, "checkmark.circle.fill");
            EXPECT_EQ(rows[i].title, titles[i]);
            EXPECT_EQ(rows[i].detail.toStdString(), c.rows[i].first);
            EXPECT_EQ(rows[i].role.toStdString(), c.rows[i].second);
        }
    }
}

// Fetches the rows anew on each call, so a check after a change sees the current state rather than
// an earlier copy. A variant holding another type would come back as a default-made row, not as an
// error.
CompletionRow row(const SetupWizardPresenter& p, int i) {
    return p.completionRows().at(i).value<CompletionRow>();
}

TEST(SummaryFaces, ThePagesFollowTheStoreAndTheStoredFields) {
    WizardRig rig;
    // An endpoint and a model stored by an earlier run read as connected.
    rig.store.store(assistant::VantorelConfig::kEndpointKey, "http://127.0.0.1:4000/v1");
    // The blanks around the "m" do not matter: a model with any other text in it counts as set.
    rig.store.store(assistant::VantorelConfig::kModelKey, " m ");
    auto p = rig.wizard();
    EXPECT_EQ(row(*p, 3).detail, "Connected");
    QSignalSpy account(p.get(), &SetupWizardPresenter::accountChanged);
    QSignalSpy summary(p.get(), &SetupWizardPresenter::summaryChanged);
    // A space and a tab count as blank, so the last row falls back although the endpoint is still
    // stored. Both fields are needed for "Connected".
    p->setVantorelModel(" \t");
    EXPECT_EQ(row(*p, 3).detail, "Set up later");
    EXPECT_EQ(row(*p, 0).role, "accent");
    EXPECT_FALSE(p->accountFaces().signedIn);

    // A sign-in finished in the browser shows without any action of the page.
    rig.publisher.setAccountForTesting(std::nullopt, std::string("ada@example.com"));
    rig.publisher.setAuthStateForTesting(AuthState::authenticated("kc-1"));
    // A lower bound, because the account and the sign-in state change in two separate calls and
    // the exact number of signals is left open.
    EXPECT_GE(account.count(), 2);
    EXPECT_TRUE(p->accountFaces().signedIn);
    EXPECT_EQ(p->accountFaces().signedInText, "Signed in as ada@example.com");
    EXPECT_EQ(row(*p, 0).detail, "Signed in");
    // A failed sign-in reads as signed out, even though the e-mail set above was not cleared.
    rig.publisher.setAuthStateForTesting(AuthState::failed("denied"));
    EXPECT_FALSE(p->accountFaces().signedIn);
    EXPECT_EQ(row(*p, 0).detail, "Not signed in \u2014 publish later after signing in");

    p->setAceStepDetected(true);
    p->setSelectedLLMProvider(LLMProvider::openrouter);
    EXPECT_EQ(row(*p, 1).detail, "Ready");
    EXPECT_EQ(row(*p, 2).detail, "Cloud Provider");
    EXPECT_GE(summary.count(), 4);
}

}  // namespace
}  // namespace setup_wizard_test
