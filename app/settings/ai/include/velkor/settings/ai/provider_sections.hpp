#pragma once
// What the page's provider sections show, as plain functions: the providers'
// menu labels, their information card, the key field's hint (with the key
// pages the build names), which connection fields a provider takes, and the
// extraction model's five choices.

#include <QString>

#include <span>

#include "velkor/ai_settings/llm_provider.hpp"

namespace velkor::settings::ai {

QString providerPickerLabel(ai_settings::LLMProvider p);

struct ProviderInfo {
    const char* symbol;
    const char* color;  // a name of the theme's colours: "green", "blue", …
    const char* description;
    const char* cost;
};
ProviderInfo providerInfo(ai_settings::LLMProvider p);

// Where a cloud provider's key is obtained (a build setting, https only);
// empty for the others.
QString keyPage(ai_settings::LLMProvider p);
// The line under a key field.
QString keyHint(ai_settings::LLMProvider p);

// The connection fields a provider takes: "endpoint" (Ollama, LM Studio),
// "endpointAndKey" (a custom endpoint), "key" (a cloud provider), "none".
QString connectionKind(ai_settings::LLMProvider p);
bool isCloudProvider(ai_settings::LLMProvider p);

struct ExtractionChoice {
    const char* label;
    const char* value;
};
std::span<const ExtractionChoice> extractionChoices();

}  // namespace velkor::settings::ai
