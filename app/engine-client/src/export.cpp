// Export of the master, stems or a region, the provenance manifest, and the
// master prepared for the publishing site.
#include <filesystem>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {

namespace fs = std::filesystem;

namespace {

// Translates the engine's report, whose fields may each be absent. A missing "ok" counts as
// failure, so an empty reply is not taken for a finished export.
StudioExportOutcome export_outcome(const EngineJSON& report, const StudioExportRequest& request) {
    StudioExportOutcome out;
    out.ok = report.boolean({"ok"}).value_or(false);
    if (auto l = report.dict("loudness")) {
        StudioLoudnessResult r;
        r.target = l->string({"target"}).value_or("none");
        // The measured values stay empty when the engine leaves them out, while the gain and error
        // below fall back to 0.
        r.integratedLufsAfter = l->number({"integratedLufsAfter"});
        r.appliedGainDB = l->number({"appliedGainDb"}).value_or(0);
        r.samplePeakDBFS = l->number({"samplePeakDbfs"});
        r.errorLU = l->number({"errorLu"}).value_or(0);
        out.loudness = std::move(r);
    }
    if (auto p = report.dict("provenance")) out.provenanceSummary = p->string({"summary"});
    out.outputPath = report.string({"outputPath"});
    // For stems the request names a folder, which stands in when the report gives no path. Other
    // scopes leave the path empty.
    if (!out.outputPath && request.scope == StudioExportScope::stems)
        out.outputPath = request.outputPath;
    if (!out.ok) out.message = report.string({"note"});
    out.format = report.string({"format"});
    out.manifestPath = report.string({"manifestPath"});
    return out;
}

}  // namespace

// Makes one path component out of a title: "A/B" becomes "A_B.wav". A slash would otherwise split
// the name into folders, and a zero byte would cut it short in calls that take C strings. An empty
// title, "." or ".." becomes "Untitled.wav".
std::string publish_file_name(std::string_view title) {
    std::string name(title);
    for (auto& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "Untitled";
    return name + ".wav";
}

StudioExportOutcome RealStudioEngine::exportAudio(const StudioExportRequest& request) {
    const std::string format(raw_value(request.format));
    const std::string loudness(raw_value(request.loudness));
    std::string name;
    Json params;
    switch (request.scope) {
        case StudioExportScope::master:
            name = "export.master";
            params = {{"format", format},
                      {"outputPath", request.outputPath},
                      {"loudnessTarget", loudness},
                      {"includeManifest", request.includeManifest}};
            break;
        case StudioExportScope::stems:
            name = "export.stems";
            // Stems are sent as wav whatever format the request holds, with no loudness target,
            // and the path goes out as outputDir rather than outputPath.
            params = {{"format", "wav"},
                      {"outputDir", request.outputPath},
                      {"includeManifest", request.includeManifest}};
            break;
        case StudioExportScope::region:
            name = "export.region";
            params = {{"format", format},
                      {"outputPath", request.outputPath},
                      {"startTicks", request.regionStartTicks},
                      {"endTicks", request.regionEndTicks},
                      {"loudnessTarget", loudness},
                      {"includeManifest", request.includeManifest}};
            break;
    }
    auto reply = client_->submit(name, params);
    // A failed call leaves ok at its default and carries only the message; export_outcome runs
    // only on a reply.
    if (!reply) {
        StudioExportOutcome out;
        out.message = reply.error().userMessage();
        return out;
    }
    return export_outcome(*reply, request);
}

StudioExportOutcome RealStudioEngine::writeManifest(const std::string& outputPath) {
    StudioExportOutcome out;
    auto reply = client_->submit("export.manifest", {{"outputPath", outputPath}});
    if (!reply) {
        out.message = reply.error().userMessage();
        return out;
    }
    out.ok = reply->boolean({"ok"}).value_or(false);
    // The requested path stands in when the reply names none. The manifest is itself the output
    // here, so both path fields get the same value.
    out.outputPath = reply->string({"outputPath"}).value_or(outputPath);
    out.format = "manifest";
    out.manifestPath = out.outputPath;
    if (auto p = reply->dict("provenance")) out.provenanceSummary = p->string({"summary"});
    return out;
}

// Writes a wav master to a local folder through exportAudio and reports the result as text.
// Nothing is uploaded here; the publishing host appears only in the message.
StudioCommandResult RealStudioEngine::publishToVelkor(const StudioPublishRequest& request) {
    const StudioPaths& paths = seams_.paths;
    // Without a music folder the export goes under the temporary folder instead.
    const fs::path base =
        paths.music.empty() ? fs::path(paths.temporaryFolder()) : fs::path(paths.music);
    const fs::path folder = base / "Velkor Studio Exports";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the export's own
    // The title is the user's text: it names a file in the folder and no other.
    const fs::path file = folder / publish_file_name(request.title);

    StudioExportRequest e;
    e.scope = StudioExportScope::master;
    e.format = StudioExportFormat::wav;
    // The loudness target is fixed to streaming for publishing; the caller chooses only the title
    // and whether a manifest is included.
    e.loudness = StudioLoudnessTarget::streaming;
    e.includeManifest = request.includeManifest;
    e.outputPath = file.string();
    const StudioExportOutcome outcome = exportAudio(e);
    if (outcome.ok) {
        return {true, "Master + provenance manifest ready. " + seams_.publishingHost +
                          " publishing uses the existing publisher (server-side certificates)."};
    }
    return {false, outcome.message.value_or("Export for publish failed.")};
}

}  // namespace velkor::engine_client
