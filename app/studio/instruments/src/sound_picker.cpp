/*
 * Lets a caller ask for sound files and wait for the answer as if it were a plain function call.
 * pickOne and pickMany go through ask, which runs a nested event loop; accept or cancel, called
 * from inside that loop, stores the answer and ends it. loop_ is set only while a question is open
 * and so also serves as the open flag, while answered_ keeps a later answer from replacing the
 * first.
 */
#include "velkor/studio/instruments/sound_picker.hpp"

#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <array>
#include <string_view>

namespace velkor::studio {

namespace {

// The audio types the engine's decoder reads, as file-name endings.
constexpr std::array<std::string_view, 14> kSoundExtensions = {
    "wav", "wave", "aif", "aiff", "aifc", "caf",  "flac",
    "mp3", "m4a",  "aac", "ogg",  "oga",  "opus", "wma"};

}  // namespace

StudioSoundPicker::StudioSoundPicker(QObject* parent) : QObject(parent) {}

StudioSoundPicker::~StudioSoundPicker() {
    // A question still open ends unanswered rather than outliving us.
    if (loop_) loop_->quit();
}

QString StudioSoundPicker::acceptLabel() {
    return QStringLiteral("Load");
}

QStringList StudioSoundPicker::nameFilters() {
    QString patterns;
    for (auto ext : kSoundExtensions) {
        if (!patterns.isEmpty()) patterns += u' ';
        patterns += QStringLiteral("*.") + QString::fromLatin1(ext.data(), qsizetype(ext.size()));
    }
    return {QStringLiteral("Audio files (") + patterns + u')'};
}

// The ending is compared without its dot and in lower case, ASCII letters only, so the locale
// plays no part. "b.AIF" becomes "aif"; "a." and a name with no ending stop at the size check.
bool StudioSoundPicker::isAudioFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return std::ranges::find(kSoundExtensions, ext) != kSoundExtensions.end();
}

std::optional<std::filesystem::path> StudioSoundPicker::pickOne(const QString& prompt) {
    auto chosen = ask(prompt, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> StudioSoundPicker::pickMany(const QString& prompt) {
    return ask(prompt, true);
}

std::vector<std::filesystem::path> StudioSoundPicker::ask(const QString& prompt, bool multiple) {
    // One question at a time: a call made while another is open returns empty at once.
    if (loop_) return {};
    // The picker may be destroyed while the loop runs. This pointer then turns null, and the call
    // returns before touching any member.
    QPointer<StudioSoundPicker> self = this;
    QEventLoop loop;
    answer_.clear();
    answered_ = false;
    multiple_ = multiple;
    prompt_ = prompt;
    // Set before the signal, so listeners already find the question open.
    loop_ = &loop;
    emit askingChanged();
    loop.exec();
    if (!self) return {};
    loop_ = nullptr;
    emit askingChanged();
    return std::exchange(answer_, {});
}

void StudioSoundPicker::accept(const QList<QUrl>& files) {
    // The first answer to a question is the one kept.
    if (!loop_ || answered_) return;
    answered_ = true;
    answer_.clear();
    for (const QUrl& url : files) {
        // Only local files of an audio type: the panel's filter can be
        // bypassed by typing a name.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) continue;
        std::filesystem::path p(url.toLocalFile().toStdString());
        if (!isAudioFile(p)) continue;
        answer_.push_back(std::move(p));
        // Stops at the first file that passed the checks, so unsuitable ones ahead of it do not
        // use up the single answer.
        if (!multiple_) break;
    }
    loop_->quit();
}

void StudioSoundPicker::cancel() {
    if (!loop_ || answered_) return;
    answered_ = true;
    answer_.clear();
    loop_->quit();
}

}  // namespace velkor::studio
