/*
 * Turns the system's MIME database into the audio file dialog's name filter and carries the
 * dialog's answer to the form. A shared picker object holds whether the dialog is open and which
 * path it chooses; both accept and cancel close it there, and accept then writes the path to the
 * parameters model.
 */
#include "velkor/create/audio_file_picker.hpp"

#include <QMimeDatabase>
#include <QMimeType>

#include <set>

namespace velkor::create {

QStringList audioNameFilters() {
    std::set<QString> globs;
    for (const QMimeType& t : QMimeDatabase().allMimeTypes()) {
        bool audio = t.name().startsWith(QLatin1String("audio/"));
        // A type also counts as audio through its ancestors, so one not named under audio/ can
        // still add its patterns.
        for (const QString& parent : t.allAncestors())
            audio = audio || parent.startsWith(QLatin1String("audio/"));
        if (!audio) continue;
        for (const QString& g : t.globPatterns())
            globs.insert(g);
    }
    QStringList list(globs.begin(), globs.end());
    return {QStringLiteral("Audio files (") + list.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

void StudioAudioFilePicker::setPicker(generation::params::StudioAudioPicker* p) {
    if (p == picker_.data()) return;
    disconnect(watch_);
    picker_ = p;
    if (p)
        watch_ = connect(p, &generation::params::StudioAudioPicker::isPresentedChanged, this,
                         &StudioAudioFilePicker::presentedChanged);
    emit presentedChanged();
}

void StudioAudioFilePicker::setParameters(MusicParametersModel* p) {
    parameters_ = p;
}

void StudioAudioFilePicker::accept(const QUrl& file) {
    if (picker_) picker_->setIsPresented(false);
    const QString path = file.toLocalFile();
    // A URL that is no local file gives an empty path: the dialog closes and the form stays
    // unchanged.
    if (!parameters_ || !picker_ || path.isEmpty()) return;
    if (picker_->target == generation::params::StudioAudioPickTarget::reference)
        parameters_->setReferenceAudioPath(path);
    else
        parameters_->setSourceAudioPath(path);
}

void StudioAudioFilePicker::cancel() {
    if (picker_) picker_->setIsPresented(false);
}

}  // namespace velkor::create
