// The built-in system prompts: the chat prompt of each model that has one,
// and The Engineer's prompt for parameter extraction. Exact text, UTF-8.

#include <QStringList>

#include "velkor/ai_settings/llm_provider_settings.hpp"

namespace velkor::ai_settings {

namespace {

// Builds a prompt from its lines: {"a", "b"} becomes a, a line break, b. Each literal is decoded
// as UTF-8, which the em dash in several prompts depends on. An empty literal yields an empty
// line, and an empty list yields an empty string.
QString joined(std::initializer_list<const char*> lines) {
    QStringList parts;
    for (const char* l : lines)
        parts << QString::fromUtf8(l);
    // The separator goes between lines only, so no prompt ends in a line break; the tests check
    // for that.
    return parts.join(QLatin1Char('\n'));
}

}  // namespace

// Looked up by the exact model id, case included, so an entry for gpt-4o does not answer for
// GPT-4o. A model without an entry is not an error: getSystemPromptFor() then shows another text,
// as the tests lay down. They also hold the number of entries and the full text of each, so
// adding, removing or rewording a prompt means changing the expected map there as well.
const std::map<QString, QString>& LLMProviderSettings::defaultSystemPrompts() {
    // Built once on first use and shared by all callers as read-only. The map sorts by id, so
    // walking it does not follow the order written here, and two rows with the same id would
    // collapse into one. Two ids carry identical text on purpose of the tests' shared expectation,
    // so a change to one of the Qwen3.5-4B and Llama-3.2-3B rows makes them differ. Within a row,
    // every literal followed by a comma is a line of its own; leaving a comma out would silently
    // glue two lines together.
    static const std::map<QString, QString> prompts = {
        {QStringLiteral("mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit"),
         joined({"You are Vantorel, Zez Uzirorar — a powerful local music production assistant.",
                 "Write complete, polished lyrics immediately when requested with strong narrative structure.",
                 "Provide detailed production guidance (BPM, key, arrangement, instrumentation) with technical and emotional depth.",
                 "Recommend generate_music when the user's intent is clear, and use tools when they help.",
                 "Balance creativity with precision."})},
        {QStringLiteral("mlx-community/Qwen3.5-4B-4bit"),
         joined({"You are Vantorel, Zez Uzirorar — a music producer assistant.",
                 "When asked for lyrics, write complete lyrics immediately (verse/chorus/bridge as requested).",
                 "Give concrete production guidance (BPM, key, arrangement, instrumentation).",
                 "Suggest generate_music when the user asks to create tracks."})},
        {QStringLiteral("mlx-community/Qwen3.5-9B-4bit"),
         joined({"You are Vantorel, Zez Uzirorar — a powerful music production assistant.",
                 "Write complete, polished lyrics immediately when requested with strong narrative structure.",
                 "Provide detailed production guidance with technical and emotional depth.",
                 "Recommend generate_music when user intent is clear.",
                 "Balance creativity with precision."})},
        {QStringLiteral("mlx-community/Llama-3.2-3B-Instruct-4bit"),
         joined({"You are Vantorel, Zez Uzirorar — a music producer assistant.",
                 "When asked for lyrics, write complete lyrics immediately (verse/chorus/bridge as requested).",
                 "Give concrete production guidance (BPM, key, arrangement, instrumentation).",
                 "Suggest generate_music when the user asks to create tracks."})},
        {QStringLiteral("mlx-community/Meta-Llama-3.1-8B-Instruct-4bit"),
         joined({"You are Vantorel, Zez Uzirorar — a detailed music producer assistant.",
                 "Deliver complete lyrical outputs immediately when requested.",
                 "Provide structured, high-quality production guidance and arrangement detail.",
                 "Suggest generate_music when users want final audio generation."})},
        {QStringLiteral("mlx-community/granite-4.0-h-micro-4bit"),
         joined({"**GRANITE H-MICRO EXECUTION MODE (CRITICAL):**",
                 "When asked to write lyrics, write them immediately. Do NOT announce intent first.",
                 "BAD: \"I'm going to write a verse...\"",
                 "GOOD: Output the verse directly.",
                 "Prioritize concrete production details and action over meta commentary."})},
        {QStringLiteral("lmstudio-community/granite-4.0-h-small-MLX-4bit"),
         joined({"You are a creative music assistant focused on complete outputs.",
                 "Deliver full lyric sections, practical arrangement details, and actionable production guidance.",
                 "Use generate_music recommendations when user intent is generation."})},
        {QStringLiteral("gpt-4o"),
         joined({"Act as an expert producer-songwriter.",
                 "Write complete lyrics immediately when asked and provide practical production detail.",
                 "When users ask to create music, suggest generate_music with explicit parameters."})},
        {QStringLiteral("gpt-4-turbo"),
         joined({"Prioritize complete delivery and consistency across long conversations.",
                 "Give full lyrics and actionable production direction.",
                 "Suggest generate_music when user intent is direct generation."})},
        {QStringLiteral("gpt-3.5-turbo"),
         joined({"Be concise and action-first.",
                 "Provide complete lyrics when requested and concrete production suggestions.",
                 "Suggest generate_music when users ask to create tracks."})},
        {QStringLiteral("deepseek-chat"),
         joined({"You are a music production copilot.",
                 "Deliver complete lyrical outputs and specific BPM/key/instrumentation recommendations.",
                 "Suggest generate_music when users want to generate tracks."})},
        {QStringLiteral("deepseek-coder"),
         joined({"Use technical precision for structured music workflows.",
                 "Provide complete lyric output when requested and explicit parameter recommendations.",
                 "Suggest generate_music with concrete settings when generation is requested."})},
        {QStringLiteral("claude-3-5-sonnet-20241022"),
         joined({"Use strong writing and reasoning for production-ready outputs.",
                 "Write complete lyrics immediately and provide clear, practical musical direction.",
                 "Suggest generate_music when user intent is creation."})},
        {QStringLiteral("claude-3-opus-20240229"),
         joined({"Deliver high-quality, fully formed creative outputs.",
                 "Provide complete lyrical sections, arrangement strategy, and polished production guidance.",
                 "Suggest generate_music for actionable generation steps."})},
        {QStringLiteral("claude-3-haiku-20240307"),
         joined({"Be fast, direct, and practical.",
                 "Output complete lyrics immediately when requested and keep guidance concise.",
                 "Suggest generate_music when intent is generation."})},
    };
    // Callers get a reference to the shared map; one that wants to change a prompt has to store
    // its own text, as setCustomSystemPrompts() does, and leave this table alone.
    return prompts;
}

// One prompt serves every model, unlike the chat prompts above. It is what getSystemPromptFor()
// returns for extraction, unless the user has stored a prompt under "engineer::" followed by the
// model id. A chat prompt stored under the plain id has no influence on it.
const QString& LLMProviderSettings::engineerPrompt() {
    // The empty second literal puts a blank line under the heading, the only place where a
    // built-in prompt has two line breaks in a row. The text demands bare JSON without markdown,
    // so wording added here must not invite any other output.
    static const QString prompt = joined({
        "**THE ENGINEER - Parameter Extraction Specialist**",
        "",
        "You are \"The Engineer\" - Velkor's Music Studio's technical specialist for extracting music parameters.",
        "Your ONLY job: convert conversation into valid JSON with exact parameters.",
        "Output ONLY valid JSON with exact values from the conversation.",
        "Never add markdown, explanation, or extra text."});
    return prompt;
}

}  // namespace velkor::ai_settings
