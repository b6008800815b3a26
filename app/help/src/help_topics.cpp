/*
 * Writes the text of the help pages and hands each out as a flat list of blocks. pageBlocks picks
 * the function for a section; that function fills a local Page through chained calls, whose order
 * is the order on screen, and returns its blocks. Page's helpers settle which fields a kind uses
 * and how far it stands from the block above, with B filling the single fields. Key names go
 * through keysText and folder paths through homeShortened. Nothing is kept between calls, so a
 * changed context shows only in a page built afterwards.
 */
#include "velkor/help/help_topics.hpp"

#include <QKeySequence>

#include <utility>

#include "velkor/theme/studio_symbol.hpp"

namespace velkor::help {

namespace {

using theme::studio_symbol;

// Points between the lines of a block's own column (Getting Started, Features).
constexpr double kInBlock = 8;

using TextPair = std::pair<const char*, const char*>;

// One block, field by field.
struct B {
    HelpBlock b;
    // Fields that no setter touches keep the defaults of HelpBlock: empty texts, number 0 and a
    // gap of 16.
    explicit B(BlockKind kind) { b.kind = kind; }
    // Each setter returns the builder itself, so calls chain on a temporary. That temporary ends
    // with the full statement, so the returned reference must not be stored.
    B& title(const QString& v) {
        b.title = v;
        return *this;
    }
    B& icon(const QString& v) {
        b.icon = v;
        return *this;
    }
    // The meaning of this field follows the kind: a description for a feature, the solution for a
    // problem, the caption for the support blocks. The notes beside the BlockKind values say
    // which.
    B& text(const QString& v) {
        b.text = v;
        return *this;
    }
    B& detail(const QString& v) {
        b.detail = v;
        return *this;
    }
    B& extra(const QString& v) {
        b.extra = v;
        return *this;
    }
    B& number(int v) {
        b.number = v;
        return *this;
    }
    B& tint(const QString& v) {
        b.tint = v;
        return *this;
    }
    // Replaces the default of 16, so a later call in the chain wins over an earlier one.
    B& gap(double v) {
        b.gap = v;
        return *this;
    }
    // Taken by value and moved in, so a caller that passes a temporary or moves its list causes no
    // copy of the rows.
    B& shortcuts(std::vector<ShortcutRow> v) {
        b.shortcuts = std::move(v);
        return *this;
    }
    B& stats(std::vector<StatCardText> v) {
        b.stats = std::move(v);
        return *this;
    }
};

// Builds one page, block by block.
class Page {
  public:
    // Blocks in display order; callers only append, and the list is returned when the page is
    // complete.
    std::vector<HelpBlock> blocks;

    // Copies the block out of the builder, which is why a temporary B can be passed: nothing
    // refers to it once this returns.
    Page& add(const B& b) {
        blocks.push_back(b.b);
        return *this;
    }
    Page& header(const char* title, const char* icon) {
        return add(B(BlockKind::sectionHeader).title(title).icon(icon));
    }
    Page& paragraph(const QString& text) { return add(B(BlockKind::paragraph).text(text)); }
    // Leaves the gap at 16, twice the 8 used between the lines below it, so that a heading visibly
    // starts a new part.
    Page& subsection(const char* title, const char* icon) {
        return add(B(BlockKind::subsectionHeader).title(title).icon(icon));
    }
    // The gap has no default because it depends on where the label stands: 8 right under a
    // heading, more when it follows a list.
    Page& label(const char* text, double gap) {
        return add(B(BlockKind::label).text(text).gap(gap));
    }
    // The default suits a list in a block's own column; the system requirements pass 12 instead to
    // match the looser spacing there.
    Page& bullet(const QString& text, double gap = kInBlock) {
        return add(B(BlockKind::bullet).text(text).gap(gap));
    }
    // The number is taken as given and not counted, so a step inserted in the middle means
    // renumbering those after it by hand.
    Page& step(int number, const QString& text) {
        return add(B(BlockKind::step).text(text).number(number).gap(kInBlock));
    }
    Page& feature(const QString& title, const QString& description) {
        return add(B(BlockKind::feature).title(title).text(description).gap(kInBlock));
    }
    // Inside this function the parameter hides the method of the same name; it ends up in the
    // block's title.
    Page& format(const char* format, const char* description) {
        return add(B(BlockKind::format).title(format).text(description).gap(kInBlock));
    }
    // Each "\n" in the solution starts a new line of the same block. The gap stays at 16, as every
    // problem is a part of its own.
    Page& troubleshoot(const char* problem, const QString& solution) {
        return add(B(BlockKind::troubleshoot).title(problem).text(solution));
    }
    Page& divider() { return add(B(BlockKind::divider)); }
    // Callers leave the keys field empty and it is filled here, so the chip's text always comes
    // from the binding. The list is taken by value to allow that change.
    Page& shortcuts(std::vector<ShortcutRow> rows) {
        // Must be a reference: with a copy the keys would be written to a row that is thrown away.
        // The temporary byte array behind constData lives until keysText has returned.
        for (ShortcutRow& r : rows)
            r.keys = keysText(r.binding.toLatin1().constData());
        return add(B(BlockKind::shortcutTable).shortcuts(std::move(rows)));
    }
    // The tint is a colour name passed on as text; the pages here use "blue" and "orange".
    Page& infoBox(const char* title, const char* icon, const char* tint, const QString& content) {
        return add(B(BlockKind::infoBox).title(title).icon(icon).text(content).tint(tint));
    }
    // For kinds that need just a title and a text, such as techStack, credit and fileLocation. It
    // does not check that the kind given really uses those two fields.
    Page& row(BlockKind kind, const QString& title, const QString& text, double gap = kInBlock) {
        return add(B(kind).title(title).text(text).gap(gap));
    }
};

// Short form of keysText, to keep the sentences below readable where a key name is filled in.
QString k(const char* portable) {
    return keysText(portable);
}

// Needs no context, because apart from the key names every text on this page is fixed.
std::vector<HelpBlock> gettingStarted() {
    Page p;
    // This heading is separate from the section's title in the sidebar, which comes from the table
    // in help_section.cpp. Changing one leaves the other as it was.
    p.header("Getting Started", studio_symbol("flag.checkered"))
        .paragraph(
            "Welcome to Velkor's Music Studio! This guide will help you create your first "
            "AI-generated music track.");
    // Page's methods return the page, so a whole part is one statement. The key is filled in
    // through the binding constant, so the sentence follows when the constant changes.
    p.subsection("1. Initial Setup", studio_symbol("gear"))
        .bullet(QString("Configure your LLM provider in Settings (%1)").arg(k(binding::settings)))
        .bullet(
            "Choose from 9 LLM providers, including local MLX models, Ollama, OpenRouter, "
            "Anthropic and OpenAI")
        .bullet("Enter an API key if you use OpenRouter")
        .bullet("FFmpeg is built in: no separate installation is needed");
    // The steps refer to tabs and buttons by their labels, as fixed text; renaming one in the
    // interface does not change it here.
    p.subsection("2. Generate Your First Track", studio_symbol("waveform"))
        .step(1, "Open the Chat tab")
        .step(2,
              "Describe your music, for example: \"Create an upbeat electronic track in Dm, "
              "128 BPM, 3 minutes\"")
        .step(3, "The AI extracts the parameters (BPM, key, duration, style)")
        .step(4, "Click \"Send to Studio\" to transfer the parameters")
        .step(5, "Adjust the parameters in the Studio tab if needed")
        .step(6, "Click \"Generate\" to create your track")
        .step(7, "Your track appears in the Library when it is complete");
    p.subsection("3. Using the Library", studio_symbol("music.note.list"))
        .bullet("Browse all your generated tracks in the Library tab")
        .bullet("Find tracks with the search bar")
        .bullet("Filter by artist, album, genre or rating")
        .bullet("Sort by date, name, rating or duration")
        .bullet("Click a track to play it")
        .bullet("Rate your tracks with 1 to 5 stars")
        .bullet("Export tracks in several formats (WAV, FLAC, M4A)");
    // Both markers of the first bullet are replaced in one arg call: %1 gets the play key and %2
    // the stop key, in the order of the arguments.
    p.subsection("4. Quick Tips", studio_symbol("lightbulb.fill"))
        .bullet(QString("%1 plays and pauses, %2 stops playback")
                    .arg(k(binding::playPause), k(binding::stop)))
        .bullet(QString("%1 starts a new conversation").arg(k(binding::newConversation)))
        .bullet("The sparkle button enhances style descriptions with AI")
        .bullet("Different model sizes trade quality against speed")
        .bullet(QString("%1 organizes your tracks into an automatic folder structure")
                    .arg(k(binding::organizeAllFiles)));
    // Returns a copy of the member; the page itself ends here.
    return p.blocks;
}

// The context is needed for the publishing host alone; the other filled-in texts are key names.
std::vector<HelpBlock> features(const HelpTopicsContext& c) {
    Page p;
    // No divider follows the page heading. Each later group opens with its own divider, so none is
    // left over at the end of the page, and a group can be moved or removed together with its
    // line.
    p.header("Features", studio_symbol("star.fill"));
    p.subsection("AI Music Generation", studio_symbol("music.note"))
        .feature("LLM-Powered Chat",
                 "Describe your music in natural language and let the AI extract the parameters")
        .feature("ACE-Step 1.5 Integration", "High-quality generation with DiT and LLM models")
        .feature("Multiple Variants", "Generate 1 to 5 variations of one track at once")
        .feature("Language Model Selection",
                 "Choose 0.6B (Fast), 1.7B (Balanced) or 4B (Best Quality) to suit your "
                 "available VRAM")
        .feature("CFG Guidance Control",
                 "Prompt adherence from 1.0 to 20.0, default 4.5: lower is more creative, higher "
                 "is stricter")
        .feature("AI Caption Enhancement",
                 "The sparkle button expands a short style description into a rich, detailed "
                 "caption");
    // The star signs in the texts are outside ASCII. Qt reads a plain literal as UTF-8 when it
    // becomes a QString, so this source must stay saved as UTF-8.
    p.divider()
        .subsection("Library Management", studio_symbol("books.vertical.fill"))
        .feature("Three View Modes",
                 "List, Column Browser (Artist > Album > Tracks) and Album Grid")
        .feature("Procedural Album Art", "150 unique geometric patterns, generated for each track")
        .feature("Powerful Search",
                 "Search across title, caption, artist, album and genre in real time")
        .feature("Advanced Filtering",
                 "Filter by artist, album, genre or rating (5★, 4★+, 3★+, Unrated)")
        .feature("8 Sort Options",
                 "Sort by date, name, rating or duration, ascending or descending")
        .feature("Star Ratings", "Rate tracks with 1 to 5 stars, stored persistently")
        .feature("Auto-Organization", "Tracks are arranged into an Artist/Album folder structure");
    // The first label follows its heading at 8. The second gets 8 + 8 = 16, which sets the list of
    // export features apart from the formats above, themselves 8 apart.
    p.divider()
        .subsection("Audio Export System", studio_symbol("square.and.arrow.up"))
        .label("Export Formats:", kInBlock)
        .format("WAV", "Lossless, 48 kHz stereo, uncompressed")
        .format("FLAC", "Lossless, compressed, about 33% smaller than WAV")
        .format("M4A/AAC", "Lossy, 128k or 256k bit rate")
        .format("MP3", "Lossy, 192k or 320k bit rate")
        .label("Export Features:", kInBlock + 8)
        .bullet("Single or batch export")
        .bullet("Quality selection for lossy formats")
        .bullet("Custom output location")
        .bullet("Progress tracking")
        .bullet("Comprehensive error handling");
    p.divider()
        .subsection("Audio Playback", studio_symbol("play.circle.fill"))
        .feature("Full Playback Controls", "Play/Pause/Stop with visual feedback")
        .feature("Seek Bar", "Drag to any position in the track")
        .feature("Volume Control", "Adjust the volume from 0 to 100%")
        .feature("Playing Indicator", "A green badge marks the track that is playing");
    p.divider()
        .subsection("Generation Queue", studio_symbol("list.number"))
        .feature("Multi-Variant Queue",
                 "Queue several generation jobs, with progress for each variant")
        .feature("Cancel & Reorder",
                 "Cancel running jobs or reorder the queue while generation runs")
        .feature("Remote Server Support",
                 "Generate on your local GPU, on remote ACE-Step servers, or on both at once");
    // The argument order matters: %1 is the library window's key and %2 the studio window's.
    p.divider()
        .subsection("Window Management", studio_symbol("macwindow"))
        .feature("Tabbed Interface",
                 "The Chat, Studio, Library and Publisher tabs in the main window")
        .feature("Pop-out Windows",
                 QString("Library (%1) and Studio (%2) in separate windows")
                     .arg(k(binding::toggleLibraryWindow), k(binding::toggleStudioWindow)))
        .feature("Multi-Display Support", "The library on one screen, the studio on another")
        .feature("Synchronized State", "All windows share the same data and update in real time");
    // The host is used twice, joined to the title and put in place of %1 in the description, so
    // both show the same name from the context.
    p.divider()
        .subsection("Publisher (Optional Upgrade)", studio_symbol("arrow.up.circle.fill"))
        .feature("Publish to " + c.publishingHost,
                 QString("Upload and distribute your tracks on the %1 marketplace")
                     .arg(c.publishingHost))
        .feature("Catalogue Grouping",
                 "Your published catalogue by Artist > Album > Tracks, with filtering and sort "
                 "controls")
        .feature("Album Editing", "Edit album assignments in the catalogue edit sheet")
        .feature("Artist Profiles", "Several artist identities for publishing")
        .feature("Provenance Certificates",
                 "Cryptographic proof of first publication with verifiable hashes")
        .feature("Creator Dashboard", "Sales, earnings, payouts and catalogue analytics")
        .feature("DMCA Reporting", "File infringement claims from within the application");
    // The port number is part of the sentence and is not read from a setting, so it has to be
    // edited here if the port changes.
    p.divider()
        .subsection("Lumbrel Integration", studio_symbol("paintbrush.fill"))
        .feature("Generate Track Artwork",
                 "Request cover art from Lumbrel, the maker's artwork application, in the "
                 "catalogue edit sheet")
        .feature("Health Check",
                 "The application detects whether Lumbrel is running on this computer at port "
                 "8420")
        .feature("Auto-Disable", "The Lumbrel buttons are disabled while Lumbrel is not running");
    // These entries only describe the actions; no block on this page carries a command or a link.
    p.divider()
        .subsection("Memory Optimization", studio_symbol("memorychip"))
        .feature("Unload LLM", "Free VRAM by unloading the language model when it is not needed")
        .feature("Unload All Models", "Unload everything for the largest saving")
        .feature("Reload LLM", "Load the language model again, in the chosen size, when needed")
        .feature("Automatic Cleanup", "The MPS cache is cleared after model operations");
    p.divider()
        .subsection("Library Location", studio_symbol("externaldrive.fill"))
        .feature("Custom Library Location",
                 "Move your whole audio library to an external drive or a custom folder from "
                 "Settings")
        .feature("Portable Library",
                 "On an external drive, all audio, artwork and metadata move together");
    return p.blocks;
}

// The tables hold only bindings and wording; the text on each chip is worked out when
// Page::shortcuts takes the rows. The context supplies the publishing host.
std::vector<HelpBlock> keyboardShortcuts(const HelpTopicsContext& c) {
    Page p;
    p.header("Keyboard Shortcuts", studio_symbol("keyboard"))
        .paragraph("Master these shortcuts to work faster and more efficiently.");
    // Each row lists its values in the order of ShortcutRow's fields: binding, keys, action,
    // description. The empty braces hold the place of keys; leaving them out would shift the
    // action into the chip's field.
    p.subsection("General", studio_symbol("app.fill"))
        .shortcuts(
            {{binding::newConversation, {}, "New Conversation", "Start a fresh chat session"},
             {binding::settings, {}, "Settings", "Open application settings"},
             {binding::quit, {}, "Quit", "Exit Velkor's Music Studio"},
             {binding::help, {}, "Help", "Open this help window"}});
    // Rows name the binding constants and not literal keys. The same constants fill the sentences
    // on other pages, for example showAudioFolder in Troubleshooting, so table and text cannot
    // disagree about a key.
    p.subsection("Library", studio_symbol("music.note.list"))
        .shortcuts(
            {{binding::newArtist, {}, "New Artist", "Create a new artist category"},
             {binding::newAlbum, {}, "New Album", "Create a new album"},
             {binding::organizeAllFiles,
              {},
              "Organize All Files",
              "Auto-organize tracks into Artist/Album folders"},
             {binding::showAudioFolder, {}, "Show Audio Folder", "Open audio folder in Files"},
             {binding::searchLibrary, {}, "Search Library", "Focus the library search bar"},
             {binding::importAudio, {}, "Import Audio", "Import audio files into the library"}});
    // Each part passes its own table, so the order of rows within a part is the order written
    // here.
    p.subsection("Playback", studio_symbol("play.circle"))
        .shortcuts({{binding::playPause, {}, "Play/Pause", "Toggle playback of current track"},
                    {binding::stop, {}, "Stop", "Stop playback and reset position"},
                    {binding::nextTrack, {}, "Next Track", "Skip to next track in queue"},
                    {binding::previousTrack, {}, "Previous Track", "Skip to previous track"}});
    // The same two bindings appear on the Features page under pop-out windows.
    p.subsection("Windows", studio_symbol("macwindow"))
        .shortcuts({{binding::toggleLibraryWindow,
                     {},
                     "Toggle Library Window",
                     "Open/close pop-out library window"},
                    {binding::toggleStudioWindow,
                     {},
                     "Toggle Studio Window",
                     "Open/close pop-out studio window"}});
    // The first description is built with the host from the context, the second is fixed text;
    // both convert to the same field type.
    p.subsection("Publisher", studio_symbol("arrow.up.circle"))
        .shortcuts({{binding::publishSelected,
                     {},
                     "Publish Selected",
                     QString("Publish the selected track to %1").arg(c.publishingHost)},
                    {binding::refresh, {}, "Refresh", "Refresh the current publisher section"}});
    // The box is one block with its own title and icon, so no subsection heading comes before it.
    // The adjoining literals form one sentence, in which %1 becomes the stop key.
    p.divider().infoBox(
        "Pro Tip", studio_symbol("lightbulb.fill"), "blue",
        QString("The Space bar works globally - you can play/pause from any tab or window. Use "
                "%1 to stop playback completely.")
            .arg(k(binding::stop)));
    return p.blocks;
}

std::vector<HelpBlock> troubleshooting(const HelpTopicsContext& c) {
    // Shortened first, then extended: with home "/home/u" and data folder "/home/u/data" this
    // gives "~/data/Audio/". The data folder is expected without a slash at its end, as one is
    // added here.
    const QString audio = homeShortened(c.dataFolder, c.home) + "/Audio/";
    Page p;
    p.header("Troubleshooting", studio_symbol("wrench.and.screwdriver.fill"))
        .paragraph("Common issues and their solutions.");
    // A solution is one string: a lead-in line, then lines that begin with a typed bullet sign.
    // The first one has four "\n" and so five lines. The last line has no "\n", which would add an
    // empty line below it.
    p.subsection("Generation Issues", studio_symbol("exclamationmark.triangle.fill"))
        .troubleshoot("Generation fails with memory error",
                      "Your system may not have enough VRAM. Try:\n"
                      "• Using the 0.6B model instead of 1.7B or 4B\n"
                      "• Unloading models you are not using from the Memory menu\n"
                      "• Closing other GPU-intensive applications\n"
                      "• Generating fewer variants")
        .troubleshoot("Caption enhancement not working",
                      "Make sure that:\n"
                      "• Your LLM provider is configured in Settings\n"
                      "• You have a valid API key for OpenRouter, if you use it\n"
                      "• The back-end process is running (its status shows in the interface)\n"
                      "• You are connected to the internet for cloud LLMs")
        .troubleshoot("Generation is very slow",
                      "Generation gets faster with:\n"
                      "• The 0.6B model (faster, lower quality)\n"
                      "• Fewer inference steps in the Studio settings\n"
                      "• Fewer variants at once\n"
                      "• No other process using the GPU");
    // Literals that adjoin are joined without a break, so a long line may be split in the source,
    // as in the second point about the installation. Only "\n" starts a new line on the page.
    p.divider()
        .subsection("Export Issues",
                    studio_symbol("square.and.arrow.up.trianglebadge.exclamationmark"))
        .troubleshoot("Export fails with FFmpeg error",
                      "FFmpeg needs no separate installation. If exports fail:\n"
                      "• Restart the application to re-initialize FFmpeg\n"
                      "• Check that the application's installation is intact (its files not "
                      "moved out of their folder)\n"
                      "• Export to WAV first, which uses native audio and no FFmpeg")
        .troubleshoot("Exported files have no sound",
                      "This usually means:\n"
                      "• The source file may be corrupted\n"
                      "• Export to WAV (lossless) first\n"
                      "• Re-generate the track if the issue persists");
    // The typed bullets belong to the solution's text; they are not bullet blocks and take no gap
    // of their own.
    p.divider()
        .subsection("Playback Issues", studio_symbol("speaker.slash.fill"))
        .troubleshoot("No audio during playback",
                      "Check that:\n"
                      "• The system volume is not muted\n"
                      "• The application's volume slider is above 0%\n"
                      "• The desktop's audio output device is the right one\n"
                      "• The track's file exists in the audio folder")
        .troubleshoot("Crackling or distorted audio",
                      "Try:\n"
                      "• Lowering the application's volume\n"
                      "• Checking the desktop's sound settings\n"
                      "• Re-generating the track\n"
                      "• Exporting to FLAC and importing it back");
    // Path and key are filled in by one arg call, which replaces both markers in a single pass.
    // With two chained calls, a folder whose name contains "%2" would have that part of its name
    // replaced by the key.
    p.divider()
        .subsection("Library Issues", studio_symbol("books.vertical.fill"))
        .troubleshoot("Tracks missing from library",
                      QString("The application scans your library at launch. You can:\n"
                              "• Restart the application\n"
                              "• Check \"%1\"\n"
                              "• Press %2 to open the audio folder and check that the audio "
                              "files exist\n"
                              "• Check \"library.json\" for corruption")
                          .arg(audio, k(binding::showAudioFolder)))
        .troubleshoot("Album art not showing correctly",
                      "Album art is generated procedurally:\n"
                      "• Every track has a unique, deterministic design\n"
                      "• Restarting the application regenerates all artwork\n"
                      "• The patterns are derived from the track IDs");
    // Uses wider spacing than the Features page: 16 above the first label, 12 between entries, and
    // 12 + 8 = 20 above the second label to part the two lists. The model entries are built with B
    // directly because they fill three texts: the model's name, the notes and, in detail, the
    // memory need.
    p.divider()
        .subsection("Model & System Requirements", studio_symbol("desktopcomputer"))
        .label("VRAM Requirements:", 16)
        .add(B(BlockKind::modelRequirement)
                 .title("0.6B (Fast)")
                 .text("Good for systems with limited VRAM")
                 .detail("< 8GB")
                 .gap(12))
        .add(B(BlockKind::modelRequirement)
                 .title("1.7B (Balanced)")
                 .text("Recommended default, best quality/speed balance")
                 .detail("8-16GB")
                 .gap(12))
        .add(B(BlockKind::modelRequirement)
                 .title("4B (Best Quality)")
                 .text("Highest quality, requires high-end GPU")
                 .detail("> 16GB")
                 .gap(12))
        .label("Additional Requirements:", 12 + 8)
        .bullet("Debian 12 or later", 12)
        .bullet("A GPU that PyTorch supports (CUDA or ROCm)", 12)
        .bullet("Python 3.12 for the back end", 12)
        .bullet("At least 20 GB of free disk space for models and audio", 12);
    // Same layout as the tip on the shortcuts page but tinted orange. The command to type is part
    // of the sentence.
    p.divider().infoBox(
        "Still Having Issues?", studio_symbol("questionmark.circle.fill"), "orange",
        "Start the application from a terminal (velkor-studio) and read the log lines it writes "
        "there, or report the issue on GitHub with your Linux distribution's version, your "
        "hardware and the error messages.");
    return p.blocks;
}

// Uses the most of the context: the data folder and home for the paths, and the maker, mail
// address and host for the closing blocks.
std::vector<HelpBlock> about(const HelpTopicsContext& c) {
    // Ends in a slash so that the subfolders below can be appended directly.
    const QString data = homeShortened(c.dataFolder, c.home) + "/";
    Page p;
    // The title block carries only the application's name. The version and the buttons beside it
    // are live, so they are not part of this list.
    p.header("About Velkor's Music Studio", studio_symbol("info.circle.fill"))
        .add(B(BlockKind::aboutTitle).title("Velkor's Music Studio"));
    // The headline goes in the title and the paragraph in the text, so one block draws both.
    p.divider().add(
        B(BlockKind::aboutIntro)
            .title("Professional AI-powered music creation for the Linux desktop")
            .text("Velkor's Music Studio joins state-of-the-art AI music generation with a native "
                  "desktop interface. Create tracks from natural-language descriptions, organize "
                  "your library and export in all major formats."));
    p.divider().subsection("Technology Stack", studio_symbol("cpu"));
    // Plain pairs of literals, turned into QStrings only when the rows are added. The order here
    // is the order shown.
    const TextPair technology[] = {{"Frontend", "C++23 with strict compiler warnings"},
                                   {"UI Framework", "Qt Quick, for a native desktop interface"},
                                   {"Graphics", "Qt Quick painted items, for procedural art"},
                                   {"Backend", "Python 3.12 with type hints"},
                                   {"AI Model", "ACE-Step 1.5 (DiT + 5Hz LLM)"},
                                   {"ML Framework", "PyTorch with CUDA or ROCm"},
                                   {"Audio", "FFmpeg for format conversion"},
                                   {"Storage", "JSON persistence with auto-save"}};
    // The loop adds to the page begun above, so these rows follow their heading, each at the
    // default gap of 8.
    for (const auto& [category, tech] : technology)
        p.row(BlockKind::techStack, category, tech);
    p.divider().subsection("Credits & Acknowledgments", studio_symbol("heart.fill"));
    // Same shape as the technology list: who is credited first, then what for.
    const TextPair credits[] = {{"ACE-Step Team", "Amazing music generation model"},
                                {"OpenRouter", "LLM provider infrastructure"},
                                {"Anthropic", "Claude API for intelligent chat"},
                                {"Qt Project", "C++23 toolkit: Qt Quick and its painted items"},
                                {"FFmpeg Project", "Audio processing and conversion"},
                                {"PyTorch Team", "Deep learning framework"}};
    // Differs from the technology loop only in the kind, by which the view tells the two lists
    // apart.
    for (const auto& [entity, contribution] : credits)
        p.row(BlockKind::credit, entity, contribution);
    // Three rows extend the same folder: from "~/data/" come "~/data/Audio/" and
    // "~/data/Audio/staging/". The last row's title is a sentence, not a path, since the logs go
    // to standard error and not to a file.
    p.divider()
        .subsection("File Locations", studio_symbol("folder.fill"))
        .row(BlockKind::fileLocation, data, "Main application data directory")
        .row(BlockKind::fileLocation, data + "Audio/",
             "Generated audio files and organized library")
        .row(BlockKind::fileLocation, data + "Audio/staging/",
             "Temporary workspace (auto-cleaned after 30 days)")
        .row(BlockKind::fileLocation, "Standard error: start velkor-studio from a terminal",
             "Application logs for troubleshooting");
    p.divider()
        .subsection("Statistics", studio_symbol("chart.bar.fill"))
        .add(B(BlockKind::statGrid)
                 .stats({{"9", "Keyboard Shortcuts"},
                         {"6", "Export Formats"},
                         {"8", "Sort Options"},
                         {"5", "Filter Categories"},
                         {"150", "Album Art Designs"},
                         {"3", "Model Sizes"}}));
    // Here the text is the lead-in and the title the maker's name that completes it, so the text
    // reads before the title, unlike in the rows above.
    p.divider().add(B(BlockKind::creditBlock)
                        .title(c.makerName)
                        .text("Built with ❤️ by")
                        .detail("Production Ready • Ship it!"));
    // Detail and extra hold only the words on the two buttons. The addresses they stand for are
    // kept in HelpLinks and do not pass through the blocks.
    p.divider().add(B(BlockKind::supportDevelopment)
                        .title("Support Development")
                        .text("Velkor's Music Studio is independently developed. If you enjoy "
                              "using it, consider supporting continued development.")
                        .detail("Buy Me a Coffee")
                        .extra("GitHub"));
    // The mail address is shown as it stands in the context and is not checked here; mailAddress
    // does that when a link is formed. The closing caption gets the host in place of %1.
    p.divider().add(
        B(BlockKind::support)
            .title("Support")
            .text("Need help or have questions?")
            .detail(c.supportEmail)
            .extra(QString("Publishing to %1 is free: sign in with your \"Orbanth Commander\" "
                           "account in the Publisher tab.")
                       .arg(c.publishingHost)));
    return p.blocks;
}

}  // namespace

// The strings are what the view compares with, so renaming a kind means changing the enum, this
// switch and the QML together. Each string here equals its enumerator's name.
QString kindName(BlockKind kind) {
    // There is no default case, which lets a compiler that warns about switches point out a kind
    // added to the enum but not named here.
    switch (kind) {
        case BlockKind::sectionHeader:
            return "sectionHeader";
        case BlockKind::paragraph:
            return "paragraph";
        case BlockKind::subsectionHeader:
            return "subsectionHeader";
        case BlockKind::label:
            return "label";
        case BlockKind::bullet:
            return "bullet";
        case BlockKind::step:
            return "step";
        case BlockKind::feature:
            return "feature";
        case BlockKind::format:
            return "format";
        case BlockKind::shortcutTable:
            return "shortcutTable";
        case BlockKind::troubleshoot:
            return "troubleshoot";
        case BlockKind::modelRequirement:
            return "modelRequirement";
        case BlockKind::infoBox:
            return "infoBox";
        case BlockKind::techStack:
            return "techStack";
        case BlockKind::credit:
            return "credit";
        case BlockKind::fileLocation:
            return "fileLocation";
        case BlockKind::statGrid:
            return "statGrid";
        case BlockKind::divider:
            return "divider";
        case BlockKind::aboutTitle:
            return "aboutTitle";
        case BlockKind::aboutIntro:
            return "aboutIntro";
        case BlockKind::creditBlock:
            return "creditBlock";
        case BlockKind::supportDevelopment:
            return "supportDevelopment";
        case BlockKind::support:
            return "support";
    }
    // Reached only by a value outside the enum; the caller then gets an empty name.
    return {};
}

QString keysText(const char* portable) {
    // Parsing and writing again puts the modifiers in Qt's own order: on Linux "Shift+Ctrl+A" is
    // shown as "Ctrl+Shift+A". Native text may also be translated, so the result is for display
    // and must not replace the binding.
    return QKeySequence(QString::fromLatin1(portable)).toString(QKeySequence::NativeText);
}

QString homeShortened(const QString& path, const QString& home) {
    // Without this, an empty home would make the prefix below a bare "/", which every absolute
    // path starts with: "/srv/data" would turn into "~/srv/data". A home of "/" would likewise
    // turn the root itself into "~".
    if (home.isEmpty() || home == "/") return path;
    // The home folder itself has no slash after it, so the prefix test below would miss it.
    if (path == home) return "~";
    // The slash in the prefix keeps neighbours apart: with home "/home/u", the path
    // "/home/u2/data" stays whole. The cut is made at home's length without that slash, so
    // "/home/u/data" keeps "/data" and becomes "~/data".
    if (path.startsWith(home + "/")) return "~" + path.mid(home.size());
    // A path outside home is shown in full.
    return path;
}

std::vector<HelpBlock> pageBlocks(HelpSection section, const HelpTopicsContext& context) {
    // Each case builds its page anew. A new section needs a case here as well as a row in the
    // table of help_section.cpp.
    switch (section) {
        case HelpSection::gettingStarted:
            return gettingStarted();
        case HelpSection::features:
            return features(context);
        case HelpSection::keyboardShortcuts:
            return keyboardShortcuts(context);
        case HelpSection::troubleshooting:
            return troubleshooting(context);
        case HelpSection::about:
            return about(context);
    }
    // Only a value outside the enum gets here, and it yields a page with no blocks.
    return {};
}

}  // namespace velkor::help
