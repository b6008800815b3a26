/*
 * Gives the volume control its percent text, icon and expanded state, reading the level from a
 * player that may be absent or replaced. The player's own volumeChanged is passed on, so setVolume
 * emits nothing itself.
 */
#include "velkor/library_browser/library_volume_control.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/player/volume_display.hpp"

namespace velkor::library_browser {

void LibraryVolumeControl::setPlayer(player::AudioPlayer* player) {
    if (player == player_) return;
    // Without this the former player would go on signalling through this object.
    disconnect(connection_);
    player_ = player;
    if (player_)
        connection_ = connect(player_, &player::AudioPlayer::volumeChanged, this,
                              &LibraryVolumeControl::volumeChanged);
    emit playerChanged();
    emit volumeChanged();
}

double LibraryVolumeControl::volume() const {
    return player_ ? player_->volume() : player::AudioPlayer::initialVolume;
}

void LibraryVolumeControl::setVolume(double volume) {
    // A finite 1.4 becomes 1.0, while NaN and the infinities are dropped, not clamped.
    if (player_ && std::isfinite(volume)) player_->setVolume(std::clamp(volume, 0.0, 1.0));
}

QString LibraryVolumeControl::volumeIcon() const { return player::volumeIcon(volume()); }

QString LibraryVolumeControl::helpText() const {
    return QStringLiteral("Volume: %1%").arg(player::volumePercent(volume()));
}

void LibraryVolumeControl::toggle() {
    isExpanded_ = !isExpanded_;
    emit isExpandedChanged();
}

}  // namespace velkor::library_browser
