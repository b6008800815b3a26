/*
 * Decides once per process whether the studio runs on the real engine or on a mock, and hands that
 * decision to everyone who asks. The shared accessors all go through shared_choice, which gathers
 * the platform paths and publishing host and calls makeDefault on first use. The note engine and
 * the microphone permission then follow from the same choice, so they agree with the engine about
 * being real. StudioEngineHub is separate: it holds whichever engine it is given first.
 */
#include "velkor/engine_client_qt/studio_engine_factory.hpp"

#include <QDir>
#include <QStandardPaths>
#include <QtDebug>

#include <mutex>

#include "velkor/engine_client/mock_note_engine.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

void system_log(const std::string& line) {
    qWarning("%s", line.c_str());
}

struct Shared {
    std::once_flag engineOnce;
    std::once_flag noteOnce;
    StudioEngineChoice choice;
    std::shared_ptr<StudioNoteEngineProtocol> note;
};

Shared& state() {
    static Shared s;
    return s;
}

// The first caller builds the choice while other threads wait in call_once; later callers get the
// stored result. If building throws, the flag stays unset and the next call tries again. A mock
// fallback counts as success, so the real engine is not retried.
const StudioEngineChoice& shared_choice() {
    Shared& s = state();
    std::call_once(s.engineOnce, [&] {
        RealStudioEngineSeams seams;
        seams.publishingHost = StudioEngineFactory::publishingHost();
        s.choice = StudioEngineFactory::makeDefault(StudioEngineFactory::platformPaths(),
                                                    std::move(seams));
    });
    return s.choice;
}

}  // namespace

QFuture<bool> DesktopMicrophonePermission::requestIfNeeded() {
    return QtFuture::makeReadyFuture(true);
}

QFuture<bool> AlwaysAuthorizedMicrophonePermission::requestIfNeeded() {
    return QtFuture::makeReadyFuture(true);
}

StudioEngineChoice StudioEngineFactory::makeDefault(const StudioPaths& paths,
                                                    RealStudioEngineSeams seams,
                                                    const StudioLog& log) {
    const StudioLog& say = log ? log : system_log;
    const std::string path = default_project_path(paths);
    const bool audible = audible_by_default(paths);
    // Replaces any paths the caller put in seams, so the engine sees the same ones that produced
    // path and audible.
    seams.paths = paths;
    StudioEngineChoice out;
    auto made = RealStudioEngine::create(path, audible, std::move(seams));
    if (made) {
        out.engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
        out.real = true;
        return out;
    }
    say("StudioEngineFactory: real engine init failed (" + made.error().description() +
        "); falling back to mock");
    // Set only on the mock branch, together with out.real left unset by this function; the
    // detailed description goes to the log and the user message goes here.
    out.fallbackReason = made.error().userMessage();
    out.engine = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioMockEngine>(
        StudioMockEngine::SyntheticProject{8, 100}, StudioMockEngine::Seams{}));
    return out;
}

std::shared_ptr<StudioNoteEngineProtocol> StudioEngineFactory::noteEngineFor(
    const StudioEngineChoice& choice, const StudioLog& log) {
    // The returned pointer uses the aliasing constructor: it points at the note interface but
    // shares ownership with choice.engine, so holding only the note engine keeps the whole studio
    // engine alive. Otherwise a separate demo session is created.
    if (choice.real && choice.engine->hasNoteEngine())
        return std::shared_ptr<StudioNoteEngineProtocol>(choice.engine, choice.engine.get());
    (log ? log : system_log)(
        "StudioEngineFactory: the real engine is unavailable, so the piano roll is running on "
        "StudioMockNoteEngine. Notes drawn in it are a DEMO and reach neither the project nor "
        "the .vstudio package.");
    return std::make_shared<AsyncNoteEngine>(StudioMockNoteEngine::demoSession());
}

std::shared_ptr<AsyncStudioEngine> StudioEngineFactory::sharedAsync() {
    return shared_choice().engine;
}

std::shared_ptr<StudioEngineProtocol> StudioEngineFactory::shared() {
    return shared_choice().engine;
}

std::shared_ptr<StudioNoteEngineProtocol> StudioEngineFactory::sharedNote() {
    Shared& s = state();
    // Resolved before noteOnce is entered, because the note engine is derived from the choice.
    // After the first call, s.note is fixed for all callers.
    const StudioEngineChoice& choice = shared_choice();
    std::call_once(s.noteOnce, [&] { s.note = noteEngineFor(choice); });
    return s.note;
}

std::optional<std::string> StudioEngineFactory::fallbackReason() {
    return shared_choice().fallbackReason;
}

std::unique_ptr<StudioMicrophonePermission> StudioEngineFactory::microphonePermission() {
    return microphonePermissionFor(shared_choice());
}

std::unique_ptr<StudioMicrophonePermission> StudioEngineFactory::microphonePermissionFor(
    const StudioEngineChoice& choice) {
    if (choice.real) return std::make_unique<DesktopMicrophonePermission>();
    return std::make_unique<AlwaysAuthorizedMicrophonePermission>();
}

StudioPaths StudioEngineFactory::platformPaths() {
    StudioPaths p;
    p.applicationSupport =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    p.music =
        QStandardPaths::standardLocations(QStandardPaths::MusicLocation).value(0).toStdString();
    p.temporary = QDir::tempPath().toStdString();
    // Application path and arguments need a live QCoreApplication. Without one, resources and
    // arguments keep their defaults, and if that happens on the first shared call, the shared
    // engine is built from those defaults for good.
    if (QCoreApplication::instance() != nullptr) {
        const QString share =
            QDir(QCoreApplication::applicationDirPath() + "/../share/velkor").absolutePath();
        if (QDir(share).exists()) p.resources = share.toStdString();
        for (const QString& a : QCoreApplication::arguments())
            p.arguments.push_back(a.toStdString());
    }
    // Tests presence only, so a variable set to an empty value still counts.
    p.unitTestHost = qEnvironmentVariableIsSet("VELKORS_TEST_HOST");
    return p;
}

std::string StudioEngineFactory::publishingHost() {
    return velkor::foundation::publishingHost().toStdString();
}

StudioEngineHub& StudioEngineHub::shared() {
    static StudioEngineHub* hub = new StudioEngineHub();  // lives with the process
    return *hub;
}

bool StudioEngineHub::setEngine(std::shared_ptr<StudioEngineProtocol> engine) {
    // The first non-null engine wins: a null or a second engine is refused with false, and
    // engineChanged is not emitted.
    if (engine_ || !engine) return false;
    engine_ = std::move(engine);
    emit engineChanged();
    return true;
}

QFuture<std::optional<StudioProjectSnapshot>> StudioEngineHub::currentSnapshot() {
    if (!engine_) return QtFuture::makeReadyFuture(std::optional<StudioProjectSnapshot>{});
    return engine_->snapshot(std::nullopt);
}

}  // namespace velkor::engine_client
