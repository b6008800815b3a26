// The export sheet's runs through the real engine: what is written, what the
// card reports, and how a run in flight holds the buttons.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <nlohmann/json.hpp>

#include "export_fixture.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"

namespace velkor::studio::testing {
namespace {

using namespace velkor::engine_client;

// Adds the two-track project and short readers for the card. The dialog hands its rows out as
// variant maps, so they are searched by their "kind" text.
class ExportRuns : public ExportFixture {
  protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // A fatal assertion leaves only the function it stands in, so the base SetUp can return
        // early with no engine. makeProject would then use a null pointer.
        if (HasFatalFailure()) return;
        makeProject();
    }
    QString kinds() const {
        QStringList k;
        for (const auto& r : dialog->cardRows())
            k << r.toMap().value("kind").toString();
        return k.join(u',');
    }
    // Gives the first row of that kind, or an empty string if there is none; the tests use the
    // empty string to show that a row is absent.
    QString row(const QString& kind) const {
        for (const auto& r : dialog->cardRows())
            if (r.toMap().value("kind").toString() == kind)
                return r.toMap().value("text").toString();
        return {};
    }
};

// Follows one master through all its traces: the file, the outcome, the card and the manifest. The
// loudness is checked twice, the card against an independent measurement of the file and then
// against the target.
TEST_F(ExportRuns, MasterWavAtStreamingWithManifest) {
    dialog->setLoudness(StudioLoudnessTarget::streaming);
    dialog->setIncludeManifest(true);
    const QString wav = out() + u"/My Song.wav"_qs;
    EXPECT_EQ(dialog->resolvedOutput(), wav);
    EXPECT_FALSE(QDir(out()).exists());  // made by the run, not before
    dialog->startExport();
    ASSERT_TRUE(finish());
    // The reference points into the dialog and is used only until the test ends, with no further
    // run to replace the outcome.
    const auto& o = *dialog->outcome();
    ASSERT_TRUE(o.ok) << o.message.value_or("");
    EXPECT_EQ(o.outputPath, wav.toStdString());
    EXPECT_EQ(o.format, "wav");

    const auto facts = probe(wav.toStdString());
    EXPECT_EQ(facts.codec, "pcm_s24le");
    EXPECT_EQ(facts.channels, 2);
    // The sources are 44.1 kHz, so 48000 here shows that the file took the project's rate and not
    // theirs.
    EXPECT_EQ(facts.rate, kProjectRate);
    const auto card = card_loudness(*dialog);
    const auto measured = integrated_lufs(wav.toStdString());
    ASSERT_TRUE(card && measured) << kinds().toStdString();
    EXPECT_NEAR(*measured, *card, 0.1);
    // The wider tolerance allows for a master that stops short of the target; what the card claims
    // must still match the file to 0.1.
    EXPECT_NEAR(*card, -14.0, 1.0);
    EXPECT_TRUE(row(u"loudness"_qs).contains(u"(target streaming, off "_qs));

    const QString manifest = out() + u"/My Song.manifest.json"_qs;
    EXPECT_EQ(o.manifestPath, manifest.toStdString());
    EXPECT_EQ(row(u"manifest"_qs), u"Manifest: "_qs + manifest);
    QFile f(manifest);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The false flag turns a parse error into a discarded value, so broken JSON fails the check
    // instead of throwing.
    EXPECT_TRUE(nlohmann::json::parse(f.readAll().toStdString(), nullptr, false).is_object());
    EXPECT_FALSE(row(u"provenance"_qs).isEmpty());
    EXPECT_TRUE(row(u"message"_qs).isEmpty());
}

// Two runs from one dialog, first WAV and then AAC. The WAV stays on disk under its own extension
// and serves as the reference for the length.
TEST_F(ExportRuns, MasterAacAtClubMatchesTheWavMaster) {
    dialog->setLoudness(StudioLoudnessTarget::club);
    dialog->setIncludeManifest(false);
    dialog->startExport();
    ASSERT_TRUE(finish());
    ASSERT_TRUE(dialog->outcome()->ok) << dialog->outcome()->message.value_or("");
    const std::string wav = (out() + u"/My Song.wav"_qs).toStdString();

    dialog->setFormat(StudioExportFormat::aac);
    const QString m4a = out() + u"/My Song.m4a"_qs;
    EXPECT_EQ(dialog->resolvedOutput(), m4a);
    dialog->startExport();
    ASSERT_TRUE(finish());
    const auto& o = *dialog->outcome();
    ASSERT_TRUE(o.ok) << o.message.value_or("");
    EXPECT_EQ(o.outputPath, m4a.toStdString());
    // The manifest was switched off before the first run, and the choice has to hold for the
    // second.
    EXPECT_FALSE(o.manifestPath);
    const auto facts = probe(m4a.toStdString());
    EXPECT_EQ(facts.codec, "aac");
    EXPECT_TRUE(facts.container.find("mp4") != std::string::npos) << facts.container;
    // AAC codes audio in blocks of 1024 samples, so the decoded length may differ from the WAV by
    // up to one block.
    EXPECT_LE(std::llabs(decoded_frames(m4a.toStdString()) - decoded_frames(wav)), 1024);
    const auto card = card_loudness(*dialog);
    const auto measured = integrated_lufs(m4a.toStdString());
    ASSERT_TRUE(card && measured);
    // Lossy coding shifts the level a little, so the tolerance is 0.5 where the WAV test allows
    // 0.1.
    EXPECT_NEAR(*measured, *card, 0.5);
}

// The loop runs from tick 3840 to 11520, which is bars 2 and 3. Two 4/4 bars are 8 beats, and at
// 120 BPM each lasts half a second, so the file must hold 4 x 48000 = 192000 frames.
TEST_F(ExportRuns, RegionOverBarsTwoAndThreeIsFourSeconds) {
    direct(cmd::TransportLoopSet{kOneBar, 3 * kOneBar});
    // The loop went straight to the engine; the dialog's region line reads the view model, which
    // learns of it only here.
    adopt();
    dialog->setScope(StudioExportScope::region);
    EXPECT_EQ(dialog->regionLine(), u"Region: bar 2 to bar 3"_qs);
    EXPECT_FALSE(dialog->regionLineWarns());
    ASSERT_TRUE(dialog->exportEnabled());
    const QString wav = out() + u"/My Song bars 2-3.wav"_qs;
    EXPECT_EQ(dialog->resolvedOutput(), wav);
    dialog->startExport();
    ASSERT_TRUE(finish());
    ASSERT_TRUE(dialog->outcome()->ok) << dialog->outcome()->message.value_or("");
    EXPECT_EQ(probe(wav.toStdString()).rate, kProjectRate);
    // Exact, without tolerance: the render may not add a tail or lose a frame at the loop's edges.
    EXPECT_EQ(decoded_frames(wav.toStdString()), 4 * kProjectRate);
}

// The order of the setters matters. AAC is chosen first, so that switching to stems has something
// to override.
TEST_F(ExportRuns, StemsAfterAacAreOneWavPerTrack) {
    dialog->setFormat(StudioExportFormat::aac);
    dialog->setLoudness(StudioLoudnessTarget::club);
    dialog->setScope(StudioExportScope::stems);
    // Changing the scope has already put the format back to WAV, before any run starts.
    EXPECT_EQ(dialog->format(), StudioExportFormat::wav);
    const QString folder = out() + u"/My Song Stems"_qs;
    EXPECT_EQ(dialog->resolvedOutput(), folder);
    dialog->startExport();
    ASSERT_TRUE(finish());
    const auto& o = *dialog->outcome();
    ASSERT_TRUE(o.ok) << o.message.value_or("");
    EXPECT_EQ(o.outputPath, folder.toStdString());
    const auto files = QDir(folder).entryList({u"*.wav"_qs}, QDir::Files, QDir::Name);
    // Two source tracks, so two files. A mixed master written beside them would be a third and
    // fail here.
    ASSERT_EQ(files.size(), 2) << files.join(u',').toStdString();
    for (const auto& f : files) {
        const auto facts = probe((folder + u'/' + f).toStdString());
        EXPECT_EQ(facts.codec, "pcm_s24le") << f.toStdString();
    }
    // Stems are not normalized as a master is, so no loudness row may appear although club is
    // still chosen.
    EXPECT_FALSE(kinds().contains(u"loudness"_qs)) << kinds().toStdString();
    // Master again: the loudness choice was held through stems; WAV stays.
    dialog->setScope(StudioExportScope::master);
    EXPECT_EQ(dialog->loudness(), StudioLoudnessTarget::club);
    EXPECT_EQ(dialog->format(), StudioExportFormat::wav);
}

// Writes the manifest alone, named after the project, and ignores the chosen scope: without a loop
// a region export would be refused. The last check shows that no audio was rendered on the way.
TEST_F(ExportRuns, ManifestOnly) {
    dialog->setScope(StudioExportScope::region);  // ignored by this run
    dialog->startManifestOnly();
    ASSERT_TRUE(finish());
    const auto& o = *dialog->outcome();
    ASSERT_TRUE(o.ok) << o.message.value_or("");
    const QString manifest = out() + u"/My Song.manifest.json"_qs;
    // "manifest" appears here as the outcome's format; it is not one of the formats the dialog
    // offers.
    EXPECT_EQ(o.format, "manifest");
    EXPECT_EQ(o.outputPath, manifest.toStdString());
    EXPECT_TRUE(QFileInfo(manifest).isFile());
    EXPECT_FALSE(QFileInfo(out() + u"/My Song.wav"_qs).exists());
}

// Publishing takes neither the dialog's loudness nor its folder. The master lands under the music
// folder given to the engine at setup, and the dialog's own output folder is not even created.
TEST_F(ExportRuns, PublishPreparesAMasterAndClaimsNoPublication) {
    dialog->setLoudness(StudioLoudnessTarget::club);  // ignored: streaming
    dialog->startPublish();
    ASSERT_TRUE(finish());
    const auto& o = *dialog->outcome();
    ASSERT_TRUE(o.ok) << o.message.value_or("");
    const std::string wav = (music() + u"/Velkor Studio Exports/My Song.wav"_qs).toStdString();
    EXPECT_EQ(probe(wav).codec, "pcm_s24le");
    const auto measured = integrated_lufs(wav);
    ASSERT_TRUE(measured);
    // Club would measure near -7, so a result within 1 of -14 proves that the streaming target was
    // used.
    EXPECT_NEAR(*measured, -14.0, 1.0);
    EXPECT_FALSE(QDir(out()).exists());
    // The card shows the engine's own words; nothing says it was published.
    const QString said = row(u"output"_qs);
    EXPECT_TRUE(said.startsWith(u"Master + provenance manifest ready. "_qs)) << said.toStdString();
    // For this run the output path carries the engine's sentence and not a path, so it must not be
    // opened as a file.
    EXPECT_EQ(o.outputPath, o.message);
    for (const auto& r : dialog->cardRows())
        EXPECT_FALSE(r.toMap().value("text").toString().contains(u"Published"_qs));
}

// Scope region with no loop blocks the export in the dialog itself: the start call returns without
// a run and without an outcome, so no failure card appears.
TEST_F(ExportRuns, RegionWithoutALoopCannotStart) {
    dialog->setScope(StudioExportScope::region);
    EXPECT_TRUE(dialog->regionLineWarns());
    EXPECT_EQ(dialog->regionLine(),
              u"No loop set. Drag in the loop strip just under the bar numbers, or press the "
              u"Loop button in the transport bar, then come back here."_qs);
    EXPECT_FALSE(dialog->exportEnabled());
    EXPECT_EQ(dialog->resolvedOutput(), out() + u"/My Song Region.wav"_qs);
    dialog->startExport();
    EXPECT_FALSE(dialog->busy());
    EXPECT_FALSE(dialog->outcome());
    // The other two still run.
    dialog->startManifestOnly();
    // Checked right after the press, so that finish() below is known to wait for this run.
    EXPECT_TRUE(dialog->busy());
    ASSERT_TRUE(finish());
    EXPECT_TRUE(dialog->outcome()->ok);
}

// A file named like the output folder makes the folder impossible to create. The run must end as a
// failed outcome with a message, not hang or stay silent, and the card must repeat that message
// word for word.
TEST_F(ExportRuns, AFileInTheFoldersPlaceFailsWithTheEnginesMessage) {
    QFile blocker(out());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialog->startExport();
    ASSERT_TRUE(finish());
    const auto& o = *dialog->outcome();
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(dialog->outcomeOk());
    ASSERT_TRUE(o.message);
    EXPECT_FALSE(o.message->empty());
    EXPECT_EQ(row(u"message"_qs), QString::fromStdString(*o.message));
}

// A first run leaves an outcome and a manifest behind, so that clearing the one and not recreating
// the other can both be seen.
TEST_F(ExportRuns, ARunInFlightHoldsEveryButtonAndClearsTheCard) {
    dialog->startManifestOnly();
    ASSERT_TRUE(finish());
    ASSERT_TRUE(dialog->hasOutcome());

    // With the old manifest gone and manifests switched off, finding one at the end would mean
    // that the second press had started a run.
    QFile::remove(out() + u"/My Song.manifest.json"_qs);
    dialog->setIncludeManifest(false);
    dialog->startExport();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->hasOutcome());  // cleared at once
    EXPECT_TRUE(dialog->cardRows().isEmpty());
    EXPECT_FALSE(dialog->exportEnabled());
    // Pressed while busy: none of these starts anything.
    dialog->startManifestOnly();
    dialog->startPublish();
    dialog->startExport();
    ASSERT_TRUE(finish());
    // The wav format shows that the outcome belongs to the export and not to one of the presses
    // made while it was running.
    EXPECT_EQ(dialog->outcome()->format, "wav");
    EXPECT_FALSE(QFileInfo(out() + u"/My Song.manifest.json"_qs).exists());
    // A publish run would have left its master here.
    EXPECT_FALSE(QFileInfo(music() + u"/Velkor Studio Exports/My Song.wav"_qs).exists());
    EXPECT_TRUE(dialog->exportEnabled());
}

// Destroys the dialog while its run is under way. The result then has no dialog to go to, and a
// new one on the same view model must not pick it up, though the file itself is still written.
TEST_F(ExportRuns, ClosingDuringARunShowsItsOutcomeNowhere) {
    dialog->startExport();
    ASSERT_TRUE(dialog->busy());
    dialog.reset();
    // The engine call runs to its end; the next presentation starts idle.
    auto f = engine->snapshot(std::nullopt);
    ASSERT_TRUE(turn_until([&] { return f.isFinished(); }));
    // Gives late deliveries a chance to arrive; one that reached for the destroyed dialog would
    // show up here.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    StudioExportDialog next(*vm, out());
    EXPECT_FALSE(next.busy());
    EXPECT_FALSE(next.hasOutcome());
    // These are the starting values, so the new dialog takes nothing over from the old one.
    EXPECT_EQ(next.scope(), StudioExportScope::master);
    EXPECT_EQ(next.loudness(), StudioLoudnessTarget::streaming);
    EXPECT_TRUE(next.includeManifest());
    EXPECT_TRUE(QFileInfo(out() + u"/My Song.wav"_qs).isFile());
}

// The engine client's fallback: every run ends failed with its text.
class ExportOnTheStandIn : public ::testing::Test {
  protected:
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    // Declared after the scheduler whose address it takes, and so destroyed before it.
    StudioProjectSaver saver{&scheduler};
};

TEST_F(ExportOnTheStandIn, EveryRunFailsWithTheNotAvailableText) {
    // Installed before the engine is made. The inner block then destroys the dialog, view model
    // and engine while the scheduler is still in place; only afterwards does the due work run and
    // the scheduler come out.
    foundation::install_scheduler(&scheduler);
    {
        auto engine = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
        StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        StudioViewModel vm(engine, vs);
        QTemporaryDir dir;
        StudioExportDialog d(vm, dir.path() + u"/out"_qs);
        EXPECT_EQ(d.projectName(), u"Untitled"_qs);
        EXPECT_EQ(d.resolvedOutput(), dir.path() + u"/out/Untitled.wav"_qs);
        // The three start methods go through one loop on the same dialog, so each run also has to
        // leave it ready for the next.
        for (auto start : {&StudioExportDialog::startExport, &StudioExportDialog::startManifestOnly,
                           &StudioExportDialog::startPublish}) {
            (d.*start)();
            ASSERT_TRUE(turn_until([&] { return !d.busy(); }));
            ASSERT_TRUE(d.outcome());
            EXPECT_FALSE(d.outcome()->ok);
            EXPECT_EQ(d.outcome()->message, std::string(kPreviewUnavailable));
            EXPECT_FALSE(d.outcome()->outputPath);
            // A failure without a path, loudness or manifest leaves the message as the only row.
            ASSERT_EQ(d.cardRows().size(), 1);
            EXPECT_EQ(d.cardRows()[0].toMap().value("text").toString(),
                      QString::fromUtf8(kPreviewUnavailable));
        }
    }
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

}  // namespace
}  // namespace velkor::studio::testing

namespace velkor::studio::testing {
namespace {

using namespace velkor::engine_client;

// The provenance card's figures follow the adopted snapshot.
TEST_F(ExportOnTheStandIn, ProvenanceCardFollowsTheSnapshot) {
    // The same order as in the test above: install, use inside the block, run what is due, take
    // out.
    foundation::install_scheduler(&scheduler);
    {
        auto engine = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
        StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        StudioViewModel vm(engine, vs);
        StudioExportDialog d(vm, u"/tmp/x"_qs);
        auto clip = [](int64_t length, StudioClipOrigin o) {
            StudioClipSnapshot c;
            c.lengthTicks = length;
            c.engineOrigin = o;
            return c;
        };
        // Joins the labels in the order shown. Properties are looked up by name at run time, so a
        // renamed one gives an empty value here and not a compile error.
        auto legend = [&] {
            QStringList l;
            for (const auto& item : d.property("provenanceLegend").toList())
                l << item.toMap().value("label").toString();
            return l.join(u',');
        };
        // The share is a fraction from 0 to 1, while the summary speaks in percent.
        struct Case {
            const char* what;
            std::vector<StudioClipSnapshot> clips;
            QString summary;
            double share;
            QString legend;
            bool aiNote;
        };
        // The third case separates the figures: 1 tick of 1000 rounds to 0 percent, so it is
        // missing from the summary and the share is 0. The legend goes by clip count and still
        // lists it, and the AI note stays on.
        const Case cases[] = {
            {"no clips", {}, u"empty project"_qs, 0.0, u""_qs, false},
            {"all generated",
             {clip(10, StudioClipOrigin::generated), clip(30, StudioClipOrigin::generated)},
             u"100% generated"_qs,
             1.0,
             u"2 generated"_qs,
             true},
            {"a generated share that rounds to 0",
             {clip(1, StudioClipOrigin::generated), clip(999, StudioClipOrigin::recorded)},
             u"100% recorded"_qs,
             0.0,
             u"1 generated,1 recorded"_qs,
             true},
            {"62 / 38",
             {clip(62, StudioClipOrigin::generated), clip(38, StudioClipOrigin::authored)},
             u"62% generated / 38% authored"_qs,
             0.62,
             u"1 generated,1 authored"_qs,
             true},
        };
        for (const auto& c : cases) {
            StudioProjectSnapshot s;
            s.name = "Card";
            StudioTrackSnapshot t;
            t.clips = c.clips;
            s.tracks.push_back(t);
            // One dialog lives through all the cases, so each snapshot must replace the figures of
            // the one before.
            vm.setSnapshot(s);
            EXPECT_EQ(d.property("provenanceSummary").toString(), c.summary) << c.what;
            // The share follows the rounded percentage: the third case expects exactly 0 and not
            // 0.001.
            EXPECT_DOUBLE_EQ(d.property("generatedShare").toDouble(), c.share) << c.what;
            EXPECT_EQ(legend(), c.legend) << c.what;
            EXPECT_EQ(d.property("showsAiNote").toBool(), c.aiNote) << c.what;
        }
        EXPECT_EQ(d.projectName(), u"Card"_qs);
        // The chooser's answer: a local folder replaces the folder; anything else does not.
        d.setFolderUrl(QUrl(u"https://example.com/x"_qs));
        // A web address has no local path, so the folder given at construction stays.
        EXPECT_EQ(d.folder(), u"/tmp/x"_qs);
        d.setFolderUrl(QUrl::fromLocalFile(u"/tmp/chosen"_qs));
        // The output path is worked out from the folder now in force, with the project name of the
        // last snapshot.
        EXPECT_EQ(d.resolvedOutput(), u"/tmp/chosen/Card.wav"_qs);
    }
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

}  // namespace
}  // namespace velkor::studio::testing
