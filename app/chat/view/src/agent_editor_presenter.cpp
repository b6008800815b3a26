/*
 * Holds an editable copy of one agent, or of a blank template, and turns it into the texts,
 * indexes and rows an editor form shows. Setters change the draft and then call publish(), which
 * compares a fresh snapshot from face() with the last one in shown_ and signals the groups that
 * differ. Changes that can alter the route, in the draft or in the settings, first go through
 * recomputeNote(), which keeps the capability note and has its own signal. Where the draft has no
 * provider, model or parameter of its own, the getters fall back to the settings or the model's
 * defaults. The edit leaves through save(), as a cleaned copy, or is dropped by cancel();
 * finished_ lets one of them through, once.
 */
#include "velkor/chat/view/agent_editor_presenter.hpp"

#include <algorithm>

#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::chat::view {

using ai_settings::LLMProvider;
namespace router = assistant::VantorelRouter;

namespace {
// Strips whitespace at both ends and keeps it inside, so " My  Agent " gives "My  Agent". The
// detour through QString makes the test for whitespace Unicode-aware, which a bytewise scan of
// UTF-8 would not be.
std::string trimmedText(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
}  // namespace

// A null `settings` is allowed: the getters then use fixed fallbacks, no note text is computed and
// nothing is connected.
AgentEditorPresenter::AgentEditorPresenter(std::optional<ChatAgent> agent,
                                           ai_settings::LLMProviderSettings* settings,
                                           QString home, QObject* parent)
    : QObject(parent),
      draft_(agent ? *agent : ChatAgent::blankTemplate()),
      settings_(settings),
      home_(std::move(home)) {
    // Stays unset for a new agent, which is how isEditingBuiltIn() tells that there is no original
    // to compare with.
    if (agent) originalAgentID_ = agent->id;
    recomputeNote();
    // The baseline for the first publish(). Without it the first edit would be compared with an
    // empty snapshot and would signal groups that had not changed.
    shown_ = face();
    if (!settings_) return;
    // The note follows what the route reads of the settings; a keystroke in
    // the name reaches none of these.
    auto follow = [this](auto signal) {
        // With `this` as the context object the connection ends with the presenter, so the lambda
        // cannot run on a destroyed one. publish() is needed besides the note because the app's
        // provider and model show through wherever the draft has none.
        connect(settings_, signal, this, [this] {
            recomputeNote();
            publish();
        });
    };
    using S = ai_settings::LLMProviderSettings;
    // The braced list compiles only while all these signals have the same signature; one with
    // other parameters needs its own follow() call.
    for (auto signal : {&S::primaryProviderChanged, &S::primaryModelChanged,
                        &S::primaryEndpointURLChanged, &S::primaryAPIKeyChanged,
                        &S::openrouterAPIKeyChanged, &S::anthropicAPIKeyChanged,
                        &S::openaiAPIKeyChanged, &S::deepseekAPIKeyChanged,
                        &S::geminiAPIKeyChanged})
        follow(signal);
}

// Works on a copy, so the draft keeps the text as typed, blanks included, while the form is open.
ChatAgent AgentEditorPresenter::cleanedDraft() const {
    ChatAgent out = draft_;
    out.name = trimmedText(out.name);
    out.summary = trimmedText(out.summary);
    out.systemPrompt = trimmedText(out.systemPrompt);
    out.customInstructions = trimmedText(out.customInstructions);
    out.accentColorHex = trimmedText(out.accentColorHex);
    // With a provider the model is written out in full: a modelID of blanks becomes that
    // provider's default. Without one it is emptied, so the agent keeps following the app's model.
    out.modelID = out.provider ? resolvedModel().toStdString() : std::string();
    // Sorted so that the order in which tools were switched on leaves no trace: the same set gives
    // the same list.
    std::sort(out.enabledToolIDs.begin(), out.enabledToolIDs.end());
    return out;
}

// An icon outside the offered ones gives -1, so no option is marked, while the draft keeps its
// value.
int AgentEditorPresenter::selectedIconIndex() const {
    const auto& all = AgentIconOption::defaults();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == draft_.iconSystemName) return int(i);
    return -1;
}

int AgentEditorPresenter::selectedColorIndex() const {
    const auto& all = AgentPaletteColor::defaults();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].hex == draft_.accentColorHex) return int(i);
    return -1;
}

QVariantList AgentEditorPresenter::iconOptions() const {
    QVariantList out;
    for (const auto& o : AgentIconOption::defaults())
        out.append(QVariantMap{{"id", q(o.id)}, {"label", q(o.label)}});
    return out;
}

QVariantList AgentEditorPresenter::paletteOptions() const {
    QVariantList out;
    for (const auto& o : AgentPaletteColor::defaults())
        out.append(QVariantMap{{"id", q(o.id)},
                               {"label", q(o.label)},
                               {"hex", q(o.hex)},
                               {"color", colorFromHex(q(o.hex))}});
    return out;
}

QString AgentEditorPresenter::previewName() const {
    return draft_.name.empty() ? QStringLiteral("New Agent") : name();
}

QString AgentEditorPresenter::previewSummary() const {
    return draft_.summary.empty() ? QStringLiteral("No description") : summary();
}

// A name of blanks counts as empty here, and save() refuses it.
bool AgentEditorPresenter::nameIsEmpty() const { return trimmedText(draft_.name).empty(); }

// Compares the id the editor was opened with, not one read from the draft.
bool AgentEditorPresenter::isEditingBuiltIn() const {
    if (!originalAgentID_) return false;
    for (const auto& b : ChatAgent::builtIns())
        if (b.id == *originalAgentID_) return true;
    return false;
}

// The provider in effect: the draft's own, else the app's, else the local one when there are no
// settings.
LLMProvider AgentEditorPresenter::resolvedProviderValue() const {
    if (draft_.provider) return *draft_.provider;
    return settings_ ? settings_->primaryProvider() : LLMProvider::mlxLocal;
}

// The model in effect, in three steps: the draft's trimmed id, then the default of the draft's
// provider, then the app's model. A draft with a provider and the id "  " therefore gets that
// provider's default, not the app's model.
QString AgentEditorPresenter::resolvedModel() const {
    const std::string t = trimmedText(draft_.modelID);
    if (!t.empty()) return q(t);
    if (draft_.provider) return q(ai_settings::default_model(*draft_.provider));
    return currentAppModel();
}

// The position in allCases(), the order providerNames() lists and setProvider() reads back, so all
// three must keep using that one sequence. -1 stands for the app default.
int AgentEditorPresenter::providerIndex() const {
    if (!draft_.provider) return -1;
    const auto all = ai_settings::allCases<LLMProvider>();
    return int(std::find(all.begin(), all.end(), *draft_.provider) - all.begin());
}

QString AgentEditorPresenter::providerDisplayName(LLMProvider p) {
    switch (p) {
        case LLMProvider::mlxLocal: return QStringLiteral("MLX Local (Privacy-First)");
        case LLMProvider::openrouter: return QStringLiteral("OpenRouter (Multi-Model)");
        case LLMProvider::anthropic: return QStringLiteral("Anthropic (Claude)");
        case LLMProvider::openai: return QStringLiteral("OpenAI (GPT)");
        case LLMProvider::deepseek: return QStringLiteral("DeepSeek (Budget)");
        case LLMProvider::gemini: return QStringLiteral("Google Gemini");
        case LLMProvider::ollama: return QStringLiteral("Ollama (Local OpenAI v1)");
        case LLMProvider::lmStudio: return QStringLiteral("LM Studio (Local OpenAI v1)");
        case LLMProvider::customOpenAI: return QStringLiteral("Custom OpenAI v1");
    }
    // Reached only by a value outside the cases above. The switch has no default, so compilers can
    // warn when a new provider lacks a name.
    return {};
}

QStringList AgentEditorPresenter::providerNames() {
    QStringList out;
    for (LLMProvider p : ai_settings::allCases<LLMProvider>()) out << providerDisplayName(p);
    return out;
}

QStringList AgentEditorPresenter::modelIDs() const {
    return ai_settings::models(resolvedProviderValue());
}

// -1 has two causes: no model set, or an id the provider in effect does not list, such as one
// typed by hand.
int AgentEditorPresenter::selectedModelIndex() const {
    if (draft_.modelID.empty()) return -1;
    return int(modelIDs().indexOf(modelID()));
}

QString AgentEditorPresenter::currentAppModel() const {
    return settings_ ? settings_->primaryModel() : QString();
}

QString AgentEditorPresenter::previewProvider() const {
    return draft_.provider ? providerDisplayName(*draft_.provider) : QStringLiteral("App Default");
}

// Without a provider this is the app's model even if the draft holds an id, unlike
// resolvedModel(), which would return that id.
QString AgentEditorPresenter::previewModel() const {
    return draft_.provider ? resolvedModel() : currentAppModel();
}

// One parameter of its own is enough to make this false, even if the other two still come from the
// model.
bool AgentEditorPresenter::isUsingAppDefaultParameters() const {
    return !draft_.temperature && !draft_.topP && !draft_.maxTokens;
}

// Looked up for the model and provider in effect, so changing either can move the parameters that
// are not set in the draft.
ai_settings::LLMModelDefaults AgentEditorPresenter::modelDefaults() const {
    if (!settings_) return {};
    return settings_->defaultsForModel(resolvedModel().toStdString(), resolvedProviderValue());
}

double AgentEditorPresenter::temperature() const {
    return draft_.temperature.value_or(modelDefaults().temperature);
}
double AgentEditorPresenter::topP() const { return draft_.topP.value_or(modelDefaults().topP); }
int AgentEditorPresenter::maxTokens() const {
    return int(draft_.maxTokens.value_or(modelDefaults().maxTokens));
}
QString AgentEditorPresenter::temperatureText() const {
    return QString::asprintf("%.2f", temperature());
}
QString AgentEditorPresenter::topPText() const { return QString::asprintf("%.2f", topP()); }
QString AgentEditorPresenter::maxTokensText() const {
    // Formatted at full width, without the narrowing to int in maxTokens().
    return QString::asprintf("%lld", static_cast<long long>(
                                         draft_.maxTokens.value_or(modelDefaults().maxTokens)));
}

QVariantList AgentEditorPresenter::toolRows() const {
    QVariantList out;
    for (const auto& t : AgentToolDefinition::builtIn())
        out.append(QVariantMap{{"id", q(t.id)},
                               {"title", q(t.title)},
                               {"description", q(t.description)},
                               {"enabled", toolEnabled(q(t.id))}});
    return out;
}

bool AgentEditorPresenter::toolEnabled(const QString& id) const {
    const std::string s = id.toStdString();
    return std::find(draft_.enabledToolIDs.begin(), draft_.enabledToolIDs.end(), s) !=
           draft_.enabledToolIDs.end();
}

// Snapshot of what the form shows, grouped as the change signals are. A value that can change on
// screen must be in here, or publish() will not notice it.
AgentEditorPresenter::Face AgentEditorPresenter::face() const {
    Face f;
    f.profile.name = draft_.name;
    f.profile.summary = draft_.summary;
    f.profile.iconSystemName = draft_.iconSystemName;
    f.profile.accentColorHex = draft_.accentColorHex;
    f.prompts[0] = systemPrompt();
    f.prompts[1] = customInstructions();
    f.model = {previewProvider(), previewModel(), resolvedProvider(), resolvedModel(), modelID(),
               QString::number(providerIndex()), currentAppModel()};
    // The doubles are also kept with 17 significant digits, enough to tell any two apart: a move
    // from 0.701 to 0.702 leaves the text at "0.70" but must still reach the slider.
    f.inference = {temperatureText(), topPText(), maxTokensText(),
                   QString::number(isUsingAppDefaultParameters()),
                   QString::number(defaultTemperature(), 'g', 17),
                   QString::number(defaultTopP(), 'g', 17),
                   QString::number(defaultMaxTokens()), QString::number(temperature(), 'g', 17),
                   QString::number(topP(), 'g', 17)};
    f.tools = toolRows();
    return f;
}

// Signals by comparison, not by which setter ran: setting the name it already has emits nothing,
// while a new provider may change both the model and the inference group.
void AgentEditorPresenter::publish() {
    Face after = face();
    const Face& before = shown_;
    const auto& a = before.profile;
    const auto& b = after.profile;
    // `a`, `b` and `before` are references, two of them into shown_, so all flags must be worked
    // out before shown_ is overwritten.
    const bool profile = a.name != b.name || a.summary != b.summary ||
                         a.iconSystemName != b.iconSystemName ||
                         a.accentColorHex != b.accentColorHex;
    const bool prompts =
        before.prompts[0] != after.prompts[0] || before.prompts[1] != after.prompts[1];
    const bool model = before.model != after.model;
    const bool inference = before.inference != after.inference;
    const bool tools = before.tools != after.tools;
    // Stored before anyone hears of it: a listener may change the draft again.
    shown_ = std::move(after);
    if (profile) emit profileChanged();
    if (prompts) emit promptsChanged();
    if (model) emit modelChanged();
    if (inference) emit inferenceChanged();
    if (tools) emit toolsChanged();
    // Comes last and once per call, after the groups, however many of them changed.
    if (profile || prompts || model || inference || tools) emit draftChanged();
}

// Builds the note anew and signals only a difference. Callers run it before publish(), so
// listeners to the draft's signals find the note already up to date.
void AgentEditorPresenter::recomputeNote() {
    Note next;
    if (capabilityNoteShown() && settings_) {
        const auto route = router::route(router::inputs(draft_, *settings_, home_));
        using Kind = assistant::VantorelOperatorRoute::Kind;
        // A refusal fills headline, detail and one line per offer, in the form "title. detail"; a
        // usable route fills just the one-line text.
        if (route.kind == Kind::refused) {
            next.refused = true;
            next.headline = q(route.refusal.headline);
            next.detail = q(route.refusal.detail);
            for (const auto& offer : route.refusal.offers)
                next.offers << q(offer.title() + ". " + offer.detail());
        } else {
            next.text = QStringLiteral("Operates the app on ") + q(route.summary());
        }
    }
    // Visibility is compared separately: without settings the note is empty whether shown or not,
    // and comparing notes alone would miss the switch.
    const bool shownBefore = noteShown_;
    noteShown_ = capabilityNoteShown();
    if (next == note_ && shownBefore == noteShown_) return;
    note_ = std::move(next);
    emit noteChanged();
}

// Assigns without testing for a change, since publish() filters out equal values. The do/while
// makes the two steps one statement that takes a semicolon. The note is not recomputed here.
#define VELKOR_EDIT(field, value) \
    do {                          \
        draft_.field = (value);   \
        publish();                \
    } while (false)

void AgentEditorPresenter::setName(const QString& v) { VELKOR_EDIT(name, v.toStdString()); }
void AgentEditorPresenter::setSummary(const QString& v) { VELKOR_EDIT(summary, v.toStdString()); }
void AgentEditorPresenter::setIconSystemName(const QString& v) {
    VELKOR_EDIT(iconSystemName, v.toStdString());
}
void AgentEditorPresenter::setAccentColorHex(const QString& v) {
    VELKOR_EDIT(accentColorHex, v.toStdString());
}
void AgentEditorPresenter::setSystemPrompt(const QString& v) {
    VELKOR_EDIT(systemPrompt, v.toStdString());
}
void AgentEditorPresenter::setCustomInstructions(const QString& v) {
    VELKOR_EDIT(customInstructions, v.toStdString());
}

// Fits the model to a new provider: an id the provider lists is kept, another is replaced by its
// default, and no provider means no id. It changes the draft only; the caller recomputes the note
// and publishes.
void AgentEditorPresenter::runProviderChangeRule(std::optional<LLMProvider> next) {
    if (!next) {
        draft_.modelID.clear();
        return;
    }
    const QStringList& listed = ai_settings::models(*next);
    if (!draft_.modelID.empty() && listed.contains(modelID())) return;
    draft_.modelID = ai_settings::default_model(*next);
}

void AgentEditorPresenter::setUseAppDefaultProvider(bool on) {
    const auto old = draft_.provider;
    if (on) {
        draft_.provider.reset();
        draft_.modelID.clear();
    } else {
        // When leaving the app default, the draft starts from the provider the app uses now, so
        // the choice begins where the user already was. If the draft had a provider already, it
        // stays.
        draft_.provider = old ? *old : resolvedProviderValue();
        if (draft_.modelID.empty()) draft_.modelID = ai_settings::default_model(*draft_.provider);
    }
    // Catches an id left in the draft that the newly set provider does not list; the line above
    // fills only an empty one.
    if (draft_.provider != old) runProviderChangeRule(draft_.provider);
    recomputeNote();
    publish();
}

void AgentEditorPresenter::setProvider(int index) {
    const auto all = ai_settings::allCases<LLMProvider>();
    // Also ignores the -1 that providerIndex() gives for the app default; going back to that is
    // the work of setUseAppDefaultProvider().
    if (index < 0 || index >= int(all.size())) return;
    const LLMProvider next = all[std::size_t(index)];
    // Choosing the same provider again must not run the rule below, which would replace a
    // hand-typed model id the provider does not list. An unset provider equals none, so the first
    // choice passes.
    if (draft_.provider == next) return;
    draft_.provider = next;
    runProviderChangeRule(next);
    recomputeNote();
    publish();
}

// Kept as typed; the blanks are trimmed when resolvedModel() reads it.
void AgentEditorPresenter::setModelID(const QString& id) {
    if (draft_.modelID == id.toStdString()) return;
    draft_.modelID = id.toStdString();
    recomputeNote();
    publish();
}

void AgentEditorPresenter::setUseAppDefaultParameters(bool on) {
    if (on) {
        draft_.temperature.reset();
        draft_.topP.reset();
        draft_.maxTokens.reset();
    } else {
        // Copies the defaults into the unset parameters only: with a temperature of 0.3 already
        // set, that stays and the other two are filled. From then on they are the draft's own and
        // no longer follow a change of model.
        const auto d = modelDefaults();
        if (!draft_.temperature) draft_.temperature = d.temperature;
        if (!draft_.topP) draft_.topP = d.topP;
        if (!draft_.maxTokens) draft_.maxTokens = d.maxTokens;
    }
    publish();
}

// Sets a value of the draft's own, held within the slider's range, so the parameters no longer
// count as app defaults.
void AgentEditorPresenter::setTemperature(double v) {
    VELKOR_EDIT(temperature, std::clamp(v, kSliderMinimum, kSliderMaximum));
}
void AgentEditorPresenter::setTopP(double v) {
    VELKOR_EDIT(topP, std::clamp(v, kSliderMinimum, kSliderMaximum));
}
void AgentEditorPresenter::setMaxTokens(int v) {
    VELKOR_EDIT(maxTokens, std::clamp(v, kMaxTokensMinimum, kMaxTokensMaximum));
}

#undef VELKOR_EDIT

void AgentEditorPresenter::setToolEnabled(const QString& id, bool on) {
    auto& tools = draft_.enabledToolIDs;
    const std::string s = id.toStdString();
    if (on) {
        // Keeps an id from being listed twice when a tool is switched on again.
        if (std::find(tools.begin(), tools.end(), s) == tools.end()) tools.push_back(s);
    } else {
        std::erase(tools, s);
    }
    recomputeNote();
    publish();
}

void AgentEditorPresenter::save() {
    // With an empty name the editor stays open and finished_ stays false, so a later save can
    // succeed.
    if (finished_ || nameIsEmpty()) return;
    // Set before the signals, so a listener that calls save() or cancel() in response causes no
    // second round. `saved` goes out before `closed`, so the result is delivered before the editor
    // is told to go.
    finished_ = true;
    emit saved(cleanedDraft());
    emit closed();
}

// Ends the edit with `closed` alone; after a save it does nothing.
void AgentEditorPresenter::cancel() {
    if (finished_) return;
    finished_ = true;
    emit closed();
}

}  // namespace velkor::chat::view
