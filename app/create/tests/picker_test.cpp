// The form's audio file chooser: the chosen file's path goes to the field
// its target names and only there; a cancel changes nothing; the picker is
// presented no more afterwards either way; the dialog's filter holds the
// audio globs the MIME database knows and no text files.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "velkor/create/audio_file_picker.hpp"
#include "velkor/create/parameter_form_presenter.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::StudioAudioPickTarget;

TEST(AudioFilePicker, EachTargetFillsOnlyItsFieldAndCancelNothing) {
    struct Case {
        const char* name;
        StudioAudioPickTarget target;
        bool chosen;
        std::string reference, source;
    };
    const Case cases[] = {
        {"reference", StudioAudioPickTarget::reference, true, "/music/my song.wav", "/old/src.wav"},
        {"source", StudioAudioPickTarget::source, true, "/old/ref.wav", "/music/my song.wav"},
        {"cancelled", StudioAudioPickTarget::reference, false, "/old/ref.wav", "/old/src.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MusicParametersModel model;
        model.setReferenceAudioPath("/old/ref.wav");
        model.setSourceAudioPath("/old/src.wav");
        ParameterFormPresenter form;
        form.setParameters(&model);
        StudioAudioFilePicker* chooser = form.audioFilePicker();
        QSignalSpy shown(chooser, &StudioAudioFilePicker::presentedChanged);
        form.picker()->target = c.target;
        form.picker()->setIsPresented(true);
        EXPECT_TRUE(chooser->presented());
        if (c.chosen)
            chooser->accept(QUrl::fromLocalFile("/music/my song.wav"));
        else
            chooser->cancel();
        EXPECT_FALSE(form.picker()->isPresented());
        EXPECT_EQ(shown.count(), 2);
        EXPECT_EQ(model.value().referenceAudioPath, c.reference);
        EXPECT_EQ(model.value().sourceAudioPath, c.source);
    }
}

TEST(AudioFilePicker, TheFilterHoldsAudioGlobsOnly) {
    const QStringList filters = audioNameFilters();
    ASSERT_EQ(filters.size(), 1);
    const QString f = filters[0];
    for (const char* glob : {"*.wav", "*.flac", "*.mp3", "*.ogg"})
        EXPECT_TRUE(f.contains(QString(" ") + glob) || f.contains(QString("(") + glob)) << glob;
    EXPECT_FALSE(f.contains("*.txt"));
    EXPECT_FALSE(f.contains("*.png"));
}
