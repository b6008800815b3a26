#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"

#include <QApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <string_view>

namespace velkor::studio {

namespace {

// The audio types the engine's decoder reads, as file-name endings.
constexpr std::array<std::string_view, 14> kSoundExtensions = {
    "wav", "wave", "aif", "aiff", "aifc", "caf",  "flac",
    "mp3", "m4a",  "aac", "ogg",  "oga",  "opus", "wma"};

// The formats a drum kit folder is searched for.
constexpr std::array<std::u16string_view, 7> kKitExtensions = {u"mp3", u"wav", u"aif", u"aiff",
                                                               u"aac", u"caf", u"m4a"};

}  // namespace

StudioSoundPicker::StudioSoundPicker(QObject* parent) : QObject(parent) {}

StudioSoundPicker::~StudioSoundPicker() {
    // A question still open ends unanswered rather than outliving us.
    closeFilePanel();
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

bool StudioSoundPicker::isAudioFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return std::ranges::find(kSoundExtensions, ext) != kSoundExtensions.end();
}

bool StudioSoundPicker::isKitAudioFile(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QStringView ext = QStringView(name).sliced(dot + 1);
    return std::ranges::any_of(kKitExtensions, [&](std::u16string_view k) {
        return ext.compare(QStringView(k.data(), qsizetype(k.size())), Qt::CaseInsensitive) == 0;
    });
}

std::vector<std::filesystem::path> StudioSoundPicker::audioFilesUnder(
    const std::filesystem::path& folder) {
    // Hidden entries are left out by the filter, and hidden or linked
    // folders are not entered (no FollowSymlinks), so a link loop ends.
    QDirIterator it(QString::fromStdString(folder.string()), QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) {
        const QString path = it.next();
        if (isKitAudioFile(it.fileName())) found.push_back(path);
    }
    // Plain text order: case matters, numbers are not read as numbers.
    std::ranges::sort(found, [](const QString& a, const QString& b) { return a < b; });
    std::vector<std::filesystem::path> out;
    out.reserve(size_t(found.size()));
    for (const QString& p : found)
        out.emplace_back(p.toStdString());
    return out;
}

std::optional<std::filesystem::path> StudioSoundPicker::askFolder(const QString& prompt,
                                                                  const QString& confirm) {
    auto chosen = ask(prompt, false, true, confirm);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> StudioSoundPicker::pickFolder(const QString& prompt) {
    const auto folder = askFolder(prompt, QStringLiteral("Load Kit"));
    if (!folder) return {};
    return audioFilesUnder(*folder);
}

std::optional<std::filesystem::path> StudioSoundPicker::pickOne(const QString& prompt) {
    auto chosen = ask(prompt, false, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> StudioSoundPicker::pickMany(const QString& prompt) {
    return ask(prompt, true, false);
}

std::vector<std::filesystem::path> StudioSoundPicker::ask(const QString& prompt, bool multiple,
                                                          bool folder, const QString& folderLabel) {
    if (loop_) return {};
    QPointer<StudioSoundPicker> self = this;
    QEventLoop loop;
    answer_.clear();
    answered_ = false;
    multiple_ = multiple;
    folder_ = folder;
    folderLabel_ = folderLabel;
    prompt_ = prompt;
    loop_ = &loop;
    emit askingChanged();
    loop.exec();
    if (!self) return {};
    closeFilePanel();
    loop_ = nullptr;
    folder_ = false;
    emit askingChanged();
    return std::exchange(answer_, {});
}

void StudioSoundPicker::accept(const QList<QUrl>& files) {
    // The first answer to a question is the one kept.
    if (!loop_ || answered_) return;
    answered_ = true;
    answer_.clear();
    if (folder_) {
        // One local folder, the first the answer names.
        if (!files.isEmpty() && files.front().isLocalFile()) {
            const QString dir = files.front().toLocalFile();
            if (!dir.isEmpty() && QFileInfo(dir).isDir()) answer_.emplace_back(dir.toStdString());
        }
        loop_->quit();
        return;
    }
    for (const QUrl& url : files) {
        // Only local files of an audio type: the panel's filter can be
        // bypassed by typing a name.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) continue;
        std::filesystem::path p(url.toLocalFile().toStdString());
        if (!isAudioFile(p)) continue;
        answer_.push_back(std::move(p));
        if (!multiple_) break;
    }
    loop_->quit();
}

bool StudioSoundPicker::openFilePanel(QWindow* over) {
    // Qt Quick's own file panel selects a single file; the widget panel
    // selects several and takes the application's palette.
    if (!loop_ || answered_ || folder_ || panel_ ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    auto* panel = new QFileDialog(nullptr, prompt_);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(multiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::Accept, acceptLabel());
    panel->setNameFilters(nameFilters());
    if (over) {
        // A Quick window is no widget parent: the panel's own window sits
        // over it instead, and a desktop panel is placed over it too.
        panel->winId();
        panel->windowHandle()->setTransientParent(over);
        panel->setWindowModality(Qt::WindowModal);
    } else {
        panel->setWindowModality(Qt::ApplicationModal);
    }
    connect(panel, &QFileDialog::accepted, this, [this, panel] { accept(panel->selectedUrls()); });
    connect(panel, &QFileDialog::rejected, this, &StudioSoundPicker::cancel);
    panel_ = panel;
    panel->open();
    return true;
}

QFileDialog* StudioSoundPicker::filePanel() const {
    return panel_;
}

void StudioSoundPicker::closeFilePanel() {
    if (!panel_) return;
    panel_->disconnect(this);
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
}

void StudioSoundPicker::cancel() {
    if (!loop_ || answered_) return;
    answered_ = true;
    answer_.clear();
    loop_->quit();
}

}  // namespace velkor::studio
