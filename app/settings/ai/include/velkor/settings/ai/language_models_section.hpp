#pragma once
// The "ACE-Step Language Models" section: the generation engine's language
// models the back end lists, by id, the load's busy flag and error, which of
// the error box, the rows and the load button shows, and the family's
// download banner; a row's Download asks the back end. The list and the
// download are tasks that hold the section weakly. Made and handed out by
// the page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>

#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/settings/ai/local_models.hpp"
#include "velkor/settings/ai/model_rows.hpp"

class QAbstractItemModel;

namespace velkor::backend {
class BackendViewModel;
}

namespace velkor::settings::ai {

class LanguageModelsSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(QAbstractItemModel* availableModels READ availableModelRows CONSTANT FINAL)
    Q_PROPERTY(bool loadingModels READ loadingModels NOTIFY loadingModelsChanged FINAL)
    Q_PROPERTY(QString modelLoadError READ modelLoadError NOTIFY modelLoadErrorChanged FINAL)
    Q_PROPERTY(bool hasModelLoadError READ hasModelLoadError NOTIFY modelLoadErrorChanged FINAL)
    // "error" (the box with Retry), "rows" or "load" (the button), exactly one.
    Q_PROPERTY(QString aceSectionState READ aceSectionState NOTIFY aceSectionChanged FINAL)
    Q_PROPERTY(bool aceDownloading READ aceDownloading NOTIFY aceSectionChanged FINAL)
    Q_PROPERTY(bool hasAceProgress READ hasAceProgress NOTIFY aceSectionChanged FINAL)
    Q_PROPERTY(QString aceProgress READ aceProgress NOTIFY aceSectionChanged FINAL)
    Q_PROPERTY(QString aceProgressTone READ aceProgressTone NOTIFY aceSectionChanged FINAL)

  public:
    using ModelInfo = ai_settings::LLMSettingsView::ModelInfo;

    explicit LanguageModelsSectionPresenter(QObject* parent = nullptr);

    // The page's bridge; the rows are not drawn again here.
    void setBackend(backend::BackendViewModel* bridge);

    const std::map<std::string, ModelInfo>& availableModels() const { return availableModels_; }
    // The listed ids in the rows' order.
    QStringList availableModelIds() const { return availableRows_.ids(); }
    AvailableModelRows* availableModelRows() { return &availableRows_; }
    bool loadingModels() const { return loadingModels_ > 0; }
    QString modelLoadError() const { return modelLoadError_.value_or(QString()); }
    bool hasModelLoadError() const { return modelLoadError_.has_value(); }
    const std::optional<QString>& modelLoadErrorValue() const { return modelLoadError_; }
    QString aceSectionState() const;
    bool aceDownloading() const;
    bool hasAceProgress() const;
    QString aceProgress() const;
    QString aceProgressTone() const { return bannerToneName(bannerTone(aceProgress())); }

    // The generation engine's language models, asked of the back end.
    Q_INVOKABLE void loadAvailableModels();
    // One generation language model downloaded by the back end; progress and
    // outcome reach the download manager, which outlives the page.
    Q_INVOKABLE void downloadModel(const QString& modelId);
    // The rows drawn again from the list and the family's download.
    void refreshAvailableRows();
    // The download manager moved: the rows and the banner follow.
    void downloadsMoved();

    // Written by the tasks (which hold the section weakly).
    // The busy count: the flag reads true while any load is under way.
    void adjustLoadingModels(int by);
    void setAvailableModels(std::map<std::string, ModelInfo> models);
    void setModelLoadError(std::optional<QString> v);

  signals:
    void availableModelsChanged();
    void loadingModelsChanged();
    void modelLoadErrorChanged();
    void aceSectionChanged();

  private:
    QPointer<backend::BackendViewModel> backend_;
    std::map<std::string, ModelInfo> availableModels_;
    AvailableModelRows availableRows_;
    int loadingModels_ = 0;
    std::optional<QString> modelLoadError_;
};

}  // namespace velkor::settings::ai
