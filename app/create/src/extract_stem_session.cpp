/*
 * Turns the finished variants of a stem extraction into a plan for a new session: a name, an
 * optional source track id, an origin sentence and one named file URL per stem. Usable variants
 * are picked out first; the source audio path is then matched against the library, and the title
 * found there and the requested stem names supply all the wording. With no usable variant the
 * result is nullopt.
 */
#include "velkor/create/extract_stem_session.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace velkor::create {

// Lowercasing first makes the result independent of the input's case: "lead VOCALS, drums" becomes
// "Lead Vocals, Drums".
QString capitalizedWords(const QString& text) {
    QString out = text.toLower();
    bool atStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            atStart = true;
        } else if (atStart) {
            c = c.toUpper();
            atStart = false;
        }
    }
    return out;
}

std::optional<ExtractStemSessionPlan> extractStemSessionPlan(
    const std::vector<generation::params::Variant>& variants,
    const generation::params::MusicParameters& parameters,
    const std::vector<library::Track>& tracks, const QString& audioFolder) {
    // Pointers into the caller's vector, good only for the duration of this call.
    std::vector<const generation::params::Variant*> ready;
    for (const auto& v : variants)
        if (std::holds_alternative<generation::params::VariantStatus::ready>(v.status.value) &&
            v.audioPath)
            ready.push_back(&v);
    if (ready.empty()) return std::nullopt;

    const QString source = QString::fromStdString(parameters.sourceAudioPath);
    const QDir folder(audioFolder);
    const library::Track* track = nullptr;
    for (const auto& t : tracks) {
        // A plain string comparison: a differently spelled path to the same file does not match
        // and leaves the track unset.
        if (folder.filePath(QString::fromStdString(t.audioFileName)) == source) {
            track = &t;
            break;
        }
    }
    const QString title =
        track ? QString::fromStdString(track->title) : QFileInfo(source).completeBaseName();

    QStringList names;
    for (const auto& s : parameters.extractStems)
        names << QString::fromStdString(s);
    const QString label = names.join(QStringLiteral(", "));

    ExtractStemSessionPlan plan;
    plan.name = title.isEmpty() ? QStringLiteral("Extracted Stems")
                                : title + QStringLiteral(" \u2014 Stems");
    plan.sourceTrackId = track ? std::optional<QUuid>(track->id) : std::nullopt;
    plan.originDetail = QStringLiteral("Extracted %1 from \"%2\"")
                            .arg(label.isEmpty() ? QStringLiteral("stems") : label, title);
    for (const auto* v : ready) {
        QString name = label.isEmpty() ? QString::fromStdString(v->title) : capitalizedWords(label);
        // Stems from one request share the same label, so the display label is added to tell
        // several apart.
        if (ready.size() > 1)
            name += QStringLiteral(" (%1)").arg(QString::fromStdString(v->displayLabel));
        plan.stems.emplace_back(name, QUrl::fromLocalFile(QString::fromStdString(*v->audioPath)));
    }
    return plan;
}

}  // namespace velkor::create
