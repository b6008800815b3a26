#pragma once
// The AI provider settings (not built yet): nothing stored, no environment
// for the back end.

#include <QObject>

#include <map>
#include <string>

namespace velkor::ai_settings {

class LLMProviderSettings final : public QObject {
  public:
    using QObject::QObject;
    void load() {}
    std::map<std::string, std::string> getEnvironmentVariables() const { return {}; }
};

}  // namespace velkor::ai_settings
