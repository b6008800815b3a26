#include "velkor/create/card_texts.hpp"

#include "velkor/create/queue_panel_rules.hpp"
#include "velkor/create/variant_card_rules.hpp"
#include "velkor/library/volume_display.hpp"

namespace velkor::create {

QString VariantCardTexts::duration(double seconds) const { return formatDuration(seconds); }
QString VariantCardTexts::bpm(double value) const { return bpmPillText(value); }
QString VariantCardTexts::percent(double fraction) const { return percentText(fraction); }
QString VariantCardTexts::rating(qint64 value) const { return ratingValueText(value); }
QString VariantCardTexts::volumeIcon(double volume) const { return library::volumeIcon(volume); }
QString VariantCardTexts::volumeValue(double volume) const { return volumeValueText(volume); }
QString VariantCardTexts::volumeTooltip(double volume) const {
    return create::volumeTooltip(volume);
}

}  // namespace velkor::create
