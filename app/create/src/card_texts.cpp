/*
 * Gives QML the card's formatting rules as methods and ties a volume control to one player. Texts
 * are worked out at each call from the value given or the player's present volume, and the
 * player's volume signal is passed on as the presenter's own.
 */
#include "velkor/create/card_texts.hpp"

#include "velkor/create/queue_panel_rules.hpp"
#include "velkor/create/variant_card_rules.hpp"
#include "velkor/player/volume_display.hpp"

namespace velkor::create {

QString VariantCardTexts::duration(double seconds) const { return formatDuration(seconds); }
QString VariantCardTexts::bpm(double value) const { return bpmPillText(value); }
QString VariantCardTexts::percent(double fraction) const { return percentText(fraction); }
QString VariantCardTexts::rating(qint64 value) const { return ratingValueText(value); }
QString VariantCardTexts::volumeIcon(double volume) const { return player::volumeIcon(volume); }
QString VariantCardTexts::volumeValue(double volume) const { return volumeValueText(volume); }
QString VariantCardTexts::volumeTooltip(double volume) const {
    // The qualified name matters: inside this method the bare one would find the method itself.
    return create::volumeTooltip(volume);
}

void VolumeControlPresenter::setPlayer(player::AudioPlayer* player) {
    if (player_ == player) return;
    disconnect(watch_);
    player_ = player;
    if (player)
        watch_ = connect(player, &player::AudioPlayer::volumeChanged, this,
                         &VolumeControlPresenter::volumeChanged);
    emit playerChanged();
    // Another player can have another volume, so that is announced too. With no player it reads as
    // 0.
    emit volumeChanged();
}

double VolumeControlPresenter::volume() const { return player_ ? player_->volume() : 0; }

void VolumeControlPresenter::setVolume(double volume) {
    if (player_) player_->setVolume(volume);
}

QString VolumeControlPresenter::icon() const { return player::volumeIcon(volume()); }
QString VolumeControlPresenter::valueText() const { return volumeValueText(volume()); }
QString VolumeControlPresenter::tooltip() const { return create::volumeTooltip(volume()); }

}  // namespace velkor::create
