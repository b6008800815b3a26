// The generation engine step's faces from its state: the memory rule, the
// row order and end states, the banner, the box's rows and the result row.
#include <gtest/gtest.h>

#include "velkor/setup_wizard/ace_step_faces.hpp"

namespace setup_wizard_test {
namespace {

using velkor::ai_settings::LLMSettingsView;
using velkor::setup_wizard::AceStepFaces;
using velkor::setup_wizard::aceStepFaces;
using velkor::setup_wizard::AceStepState;

// The description is derived from the name, so "0.6B" gives "0.6B description". The last field
// stays empty in every model built here.
LLMSettingsView::ModelInfo model(const char* name, double gb, bool installed) {
    return {name, gb, std::string(name) + " description", installed, std::nullopt};
}

// The starting point for the tests of the detected view: the engine is found in a home folder and
// no models are listed yet. Tests then change only the fields they are about.
AceStepState detected(int memory) {
    AceStepState s;
    s.aceStepDetected = true;
    s.memoryFigure = memory;
    s.aceStepPath = "/home/u/ACE-Step-1.5";
    s.gitURL = "https://example.org/engine.git";
    return s;
}

// The row ids in display order, so that one comparison checks both the order and the absence of
// extra rows.
QStringList ids(const AceStepFaces& f) {
    QStringList out;
    for (const auto& r : f.rows)
        out << r.id;
    return out;
}

// The limit is 24 and belongs to the larger choice: 23 still recommends 0.6B, while 24 already
// recommends 1.7B. The recommended row has to come first. At 16 and 23 plain key order would give
// that by itself, so it is the runs at 24 and 64 that prove the row is lifted above 0.6B.
TEST(AceStepFaces, TheMemoryFigureChoosesTheRecommendationTheNoteAndTheFirstRow) {
    for (int memory : {16, 23, 24, 64}) {
        SCOPED_TRACE(memory);
        const bool small = memory < 24;
        AceStepState s = detected(memory);
        s.availableACEModels = {{"acestep-5Hz-lm-0.6B", model("0.6B", 1.2, false)},
                                {"acestep-5Hz-lm-1.7B", model("1.7B", 3.5, false)},
                                {"acestep-5Hz-lm-4B", model("4B", 8, false)}};
        const AceStepFaces f = aceStepFaces(s);
        EXPECT_EQ(f.recommendationLine.toStdString(),
                  small ? "Recommended download: 0.6B (Fast) (needs 16 GB)."
                        : "Recommended download: 1.7B (Balanced) (needs 24 GB).");
        // The note has to be there below 24 and empty from 24 up, so both directions are checked
        // before its words are.
        EXPECT_EQ(f.smallMachineNote.isEmpty(), !small);
        if (small)
            EXPECT_EQ(f.smallMachineNote.toStdString(),
                      "0.6B is selected by default because this computer has less than 24 GB of "
                      "physical RAM.");
        const QString first = small ? "acestep-5Hz-lm-0.6B" : "acestep-5Hz-lm-1.7B";
        // An ASSERT, since the lines below index three rows and would read past the end of a
        // shorter list.
        ASSERT_EQ(f.rows.size(), 3u);
        EXPECT_EQ(f.rows[0].id, first);
        EXPECT_TRUE(f.rows[0].recommended);
        EXPECT_FALSE(f.rows[1].recommended);
        EXPECT_FALSE(f.rows[2].recommended);
        // The memory needs of the three known ids.
        for (const auto& r : f.rows)
            EXPECT_EQ(r.memoryNeed, r.id.endsWith("0.6B")   ? "needs 16 GB"
                                    : r.id.endsWith("1.7B") ? "needs 24 GB"
                                                            : "needs 32 GB");
    }
}

// The engine is found but no model list has been loaded. Only the first stage counts as done, the
// other two stay "secondary", and the footer points to the load button instead of asking for a
// download.
TEST(AceStepFaces, AnEmptyListShowsTheLoadButtonAndTheInformationLine) {
    const AceStepFaces f = aceStepFaces(detected(16));
    EXPECT_TRUE(f.loadButtonShown);
    EXPECT_TRUE(f.rows.empty());
    EXPECT_EQ(f.footerKind, "info");
    EXPECT_EQ(f.footerText, "Click 'Load Available Models' to see download options.");
    EXPECT_EQ(f.stage1Role, "success");
    EXPECT_EQ(f.stage2Role, "secondary");
    EXPECT_EQ(f.stage3Role, "secondary");
    EXPECT_FALSE(f.downloadSelectedShown);
}

// With no recommended id in the list nothing is lifted to the top, so the bare key order shows. By
// code units "Z" (0x5A) comes before "a" (0x61), and U+00E9 comes after "b" (0x62). A sort by
// locale or without regard to case would put "a-model" first and fail here.
TEST(AceStepFaces, AListWithoutTheRecommendedIdKeepsKeyOrderInCodeUnits) {
    AceStepState s = detected(16);
    // The selected id is not among the listed models, which is why no button for downloading the
    // selection may appear below.
    s.selectedACEModelID = "acestep-5Hz-lm-0.6B";
    s.availableACEModels = {{"b-model", model("B", 1, false)},
                            {"Z-model", model("Z", 1, false)},
                            {"a-model", model("A", 1, false)},
                            {"\u00e9-model", model("E", 1, false)}};
    const AceStepFaces f = aceStepFaces(s);
    EXPECT_EQ(ids(f), (QStringList{"Z-model", "a-model", "b-model", "\u00e9-model"}));
    for (const auto& r : f.rows)
        EXPECT_FALSE(r.recommended);
    EXPECT_FALSE(f.downloadSelectedShown);
    EXPECT_EQ(f.footerKind, "needModel");
    EXPECT_EQ(f.footerText, "Download at least one model above to enable music generation.");
}

// The button needs both conditions, so each of the last two cases breaks one of them: the model is
// already installed, or the selected id is not listed.
TEST(AceStepFaces, DownloadSelectedShowsOnlyForAListedModelNotInstalled) {
    struct Case {
        const char* selected;
        bool installed;
        bool shown;
    };
    for (Case c : {Case{"acestep-5Hz-lm-0.6B", false, true},
                   Case{"acestep-5Hz-lm-0.6B", true, false}, Case{"missing", false, false}}) {
        SCOPED_TRACE(c.selected);
        AceStepState s = detected(16);
        s.selectedACEModelID = c.selected;
        s.availableACEModels = {{"acestep-5Hz-lm-0.6B", model("0.6B", 1.5, c.installed)}};
        AceStepFaces f = aceStepFaces(s);
        EXPECT_EQ(f.downloadSelectedShown, c.shown);
        // Enabled is separate from shown: it holds in all three cases, also where the button is
        // hidden, and changes only when a download runs.
        EXPECT_TRUE(f.downloadSelectedEnabled);
        EXPECT_EQ(f.rows[0].size, "1.5GB");
        EXPECT_EQ(f.rows[0].selected, QString(c.selected) == "acestep-5Hz-lm-0.6B");
        // One installed model is enough to finish the second stage and turn the footer to "ready",
        // whether or not anything is left to download.
        EXPECT_EQ(f.stage2Role, c.installed ? "success" : "secondary");
        EXPECT_EQ(f.footerKind, c.installed ? "ready" : "needModel");
        // While any download runs, no download can start.
        s.downloadingACEModel = "other";
        // The faces are a snapshot of the state they were built from, so they have to be built
        // again after the change. The id "other" matches no listed row, which shows that a
        // download blocks every row's button and not just its own.
        f = aceStepFaces(s);
        EXPECT_FALSE(f.downloadSelectedEnabled);
        EXPECT_FALSE(f.rows[0].downloadEnabled);
        EXPECT_TRUE(f.headerSpinner);
    }
}

// The folder has to match as a whole path component. "velkor-other" begins with the same letters
// as the folder "velkor", so a bare prefix test would wrongly call it bundled. A trailing slash on
// the resource folder makes no difference, and an unset folder or an empty path counts as
// detected, not bundled.
TEST(AceStepFaces, TheBannerSaysBundledOnlyForAPathInsideTheResourceFolder) {
    struct Case {
        const char* path;
        std::optional<QString> resources;
        bool bundled;
    };
    for (Case c :
         {Case{"/opt/velkor/share/velkor/ACE-Step", QString("/opt/velkor/share/velkor"), true},
          Case{"/opt/velkor/share/velkor/ACE-Step", QString("/opt/velkor/share/velkor/"), true},
          Case{"/opt/velkor/share/velkor-other/ACE-Step", QString("/opt/velkor/share/velkor"),
               false},
          Case{"/home/u/ACE-Step-1.5", QString("/opt/velkor/share/velkor"), false},
          Case{"/home/u/ACE-Step-1.5", std::nullopt, false},
          Case{"", QString("/opt/velkor/share/velkor"), false}}) {
        SCOPED_TRACE(c.path);
        AceStepState s = detected(24);
        s.aceStepPath = c.path;
        s.resourceFolder = c.resources;
        const AceStepFaces f = aceStepFaces(s);
        if (c.bundled) {
            EXPECT_EQ(f.bannerHeadline, "ACE-Step is bundled!");
            EXPECT_EQ(f.bannerCaption, "Pre-installed with this edition - ready to use!");
            EXPECT_EQ(f.bannerCaptionRole, "success");
        } else {
            EXPECT_EQ(f.bannerHeadline, "ACE-Step detected!");
            // The caption repeats the path as it stands, so the case with the empty path expects
            // just "Found at: ".
            EXPECT_EQ(f.bannerCaption, QString("Found at: ") + c.path);
            EXPECT_EQ(f.bannerCaptionRole, "secondary");
        }
    }
}

// The text alone decides the role: the tick gives "success", the cross "error" and anything else
// "accent". The downloading row repeats only a plain progress text. For a text with either mark it
// falls back to "Downloading...", while the progress line above still shows the full text.
TEST(AceStepFaces, TheProgressAndErrorRowsAndTheDownloadingRow) {
    struct Case {
        const char* progress;
        const char* role;
        bool rowIsText;
    };
    for (Case c : {Case{"Starting download...", "accent", true},
                   Case{"\u2705 acestep-5Hz-lm-0.6B downloaded successfully!", "success", false},
                   Case{"\u274C Download failed: gone", "error", false}}) {
        SCOPED_TRACE(c.progress);
        AceStepState s = detected(16);
        s.availableACEModels = {{"acestep-5Hz-lm-0.6B", model("0.6B", 1.2, false)},
                                {"acestep-5Hz-lm-1.7B", model("1.7B", 3.5, false)}};
        // The id stays set in all three cases, so the spinner is expected even beside a success or
        // failure text. It also picks the one row that is marked as downloading.
        s.downloadingACEModel = "acestep-5Hz-lm-0.6B";
        s.aceDownloadProgress = c.progress;
        const AceStepFaces f = aceStepFaces(s);
        EXPECT_TRUE(f.progressShown);
        EXPECT_TRUE(f.progressSpinner);
        EXPECT_EQ(f.progressText, QString(c.progress));
        EXPECT_EQ(f.progressRole, c.role);
        EXPECT_TRUE(f.rows[0].isDownloading);
        EXPECT_FALSE(f.rows[1].isDownloading);
        EXPECT_EQ(f.rows[0].progressIsText, c.rowIsText);
        EXPECT_EQ(f.rows[0].progressLine, c.rowIsText ? QString(c.progress) : "Downloading...");
    }
    // After a failure no model is downloading any more: the error row shows the bare reason and
    // the spinner is gone, although the progress text is still set.
    AceStepState s = detected(16);
    s.aceDownloadError = "gone";
    s.aceDownloadProgress = "\u274C Download failed: gone";
    const AceStepFaces f = aceStepFaces(s);
    EXPECT_TRUE(f.errorShown);
    EXPECT_EQ(f.errorText, "gone");
    EXPECT_FALSE(f.progressSpinner);
}

// Role and icon are decided separately, from words inside the text. In these cases "failed" or
// "error" makes the role "error", and "installed" or "Restarting" brings the icon. Case matters:
// "Installation Failed: Installed" matches none of the four and ends as "success" without an icon,
// and "Backend restarted" brings no icon either.
TEST(AceStepFaces, TheResultRowByItsFourCaseSensitiveTests) {
    struct Case {
        const char* text;
        bool icon;
        const char* role;
    };
    for (Case c : {
             Case{"Installation complete! Backend restarted.", false, "success"},
             Case{"Installation failed: Unknown installation status", false, "error"},
             Case{"Installation failed: already installed elsewhere", true, "error"},
             Case{"Installation error: Restarting failed", true, "error"},
             Case{"Installation error: Python backend is not running.", false, "error"},
             Case{"Installation Failed: Installed", false, "success"},
             Case{"ACE-Step detected!", false, "success"},
             Case{"Still not found. Make sure it's at ~/ACE-Step-1.5", false, "success"},
         }) {
        SCOPED_TRACE(c.text);
        // A default state, not detected(): the result row belongs to the view shown while the
        // engine has not been found.
        AceStepState s;
        s.installationProgress = QString(c.text);
        const AceStepFaces f = aceStepFaces(s);
        EXPECT_FALSE(f.detectedView);
        EXPECT_TRUE(f.resultShown);
        EXPECT_EQ(f.resultIcon, c.icon);
        EXPECT_EQ(f.resultRole, c.role);
        EXPECT_EQ(f.resultText, QString(c.text));
        EXPECT_TRUE(f.installEnabled);
        EXPECT_FALSE(f.installBoxShown);
        EXPECT_EQ(f.stage1Role, "accent");
    }
    // While installing: the blue box holds the text, the result row none.
    AceStepState s;
    // The same progress text moves from the result row to the box once this flag is set, so the
    // two are not shown together.
    s.isInstallingACEStep = true;
    s.installationProgress = QString("Installing required packages...");
    AceStepFaces f = aceStepFaces(s);
    EXPECT_TRUE(f.installBoxShown);
    EXPECT_EQ(f.installBoxText, "Installing required packages...");
    EXPECT_FALSE(f.resultShown);
    EXPECT_FALSE(f.installEnabled);
    // With no text yet the box still needs words, so a fixed "Installing..." stands in.
    s.installationProgress.reset();
    EXPECT_EQ(aceStepFaces(s).installBoxText, "Installing...");
}

// Only the address after "git+" comes from the state; the rest of the command is fixed. The single
// quotes keep the shell from reading special characters in that address, so they are part of what
// is checked.
TEST(AceStepFaces, TheManualCommandNamesTheEngineRepository) {
    AceStepState s;
    s.gitURL = "https://example.org/engine.git";
    EXPECT_EQ(aceStepFaces(s).manualCommand.toStdString(),
              "pip3 install -q huggingface_hub 'git+https://example.org/engine.git' && "
              "huggingface-cli download ACE-Step/Ace-Step1.5 --local-dir ~/ACE-Step-1.5 "
              "--local-dir-use-symlinks False");
}

}  // namespace
}  // namespace setup_wizard_test
