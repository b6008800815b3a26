#pragma once
// The sampler settings that the Create form's record and every generation
// request carry under the same member names: the back end's text-to-music
// request, the local cover and continuation settings, the remote server's
// request. One line each: the member and its key on the back ends' wire.
// Copies and writers walk this table instead of naming the fields again.

#include <string_view>

// X(member, "wire_key"), in the order the requests list them.
#define VELKOR_GENERATION_SAMPLER_FIELDS(X)                \
    X(lmTemperature, "lm_temperature")                     \
    X(lmCfgScale, "lm_cfg_scale")                          \
    X(shift, "shift")                                      \
    X(inferMethod, "infer_method")                         \
    X(useAdg, "use_adg")                                   \
    X(cfgIntervalStart, "cfg_interval_start")              \
    X(cfgIntervalEnd, "cfg_interval_end")                  \
    X(thinking, "thinking")                                \
    X(lmTopK, "lm_top_k")                                  \
    X(lmTopP, "lm_top_p")                                  \
    X(lmRepetitionPenalty, "lm_repetition_penalty")        \
    X(lmNegativePrompt, "lm_negative_prompt")              \
    X(constrainedDecoding, "constrained_decoding")

namespace velkor::generation::params {

// The table's member count.
inline constexpr int kSamplerFieldCount = 0
#define VELKOR_SAMPLER_COUNT(member, key) +1
    VELKOR_GENERATION_SAMPLER_FIELDS(VELKOR_SAMPLER_COUNT)
#undef VELKOR_SAMPLER_COUNT
    ;

// Calls put(key, value) for each of the table's members of `record`, in table order.
template <class Record, class Put>
void forEachSamplerField(const Record& record, Put&& put) {
#define VELKOR_SAMPLER_PUT(member, key) put(std::string_view(key), record.member);
    VELKOR_GENERATION_SAMPLER_FIELDS(VELKOR_SAMPLER_PUT)
#undef VELKOR_SAMPLER_PUT
}

// Copies the table's members, and the time signature and vocal language (which
// each back end sends in its own way), from one record to another.
template <class To, class From>
void copySamplerFields(To& to, const From& from) {
#define VELKOR_SAMPLER_COPY(member, key) to.member = from.member;
    VELKOR_GENERATION_SAMPLER_FIELDS(VELKOR_SAMPLER_COPY)
#undef VELKOR_SAMPLER_COPY
    to.timeSignature = from.timeSignature;
    to.vocalLanguage = from.vocalLanguage;
}

}  // namespace velkor::generation::params
