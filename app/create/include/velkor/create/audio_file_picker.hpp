#pragma once
// The form's one audio file chooser: it answers the shared picker object
// (`StudioAudioPicker`) by writing the chosen file's path into the field its
// target names (reference or source). The QML side shows a QtQuick.Dialogs
// `FileDialog` while the picker is presented, limited to the audio files the
// MIME database knows, and reports the outcome here. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include "velkor/create/music_parameters_model.hpp"
#include "velkor/generation/params/session_records.hpp"

namespace velkor::create {

// One filter naming the globs of every MIME type that is or inherits audio/*.
QStringList audioNameFilters();

class StudioAudioFilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shared picker asks for a file: the dialog shows while this is true.
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged FINAL)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)
  public:
    using QObject::QObject;

    generation::params::StudioAudioPicker* picker() const { return picker_.data(); }
    void setPicker(generation::params::StudioAudioPicker* p);
    MusicParametersModel* parameters() const { return parameters_.data(); }
    void setParameters(MusicParametersModel* p);
    QStringList nameFilters() const { return audioNameFilters(); }
    bool presented() const { return picker_ && picker_->isPresented(); }

    // The dialog chose a file: its local path goes to the target's field.
    Q_INVOKABLE void accept(const QUrl& file);
    // Cancelled or failed: nothing changes.
    Q_INVOKABLE void cancel();

  signals:
    void presentedChanged();

  private:
    QPointer<generation::params::StudioAudioPicker> picker_;
    QPointer<MusicParametersModel> parameters_;
    QMetaObject::Connection watch_;
};

}  // namespace velkor::create
