/*
 * Turns an audio player and a playback queue into the values a player bar shows, and passes the
 * bar's commands back to them. Changes in either store lead to refresh, which reads a complete new
 * set of values, swaps it for the old one and signals the groups that differ. The Up Next rows are
 * filled on their own path, from the queue's model. While a seek is under way its position
 * replaces the player's in the progress shown, until the release hands it to the player.
 */
#include "velkor/library/view/player_bar_presenter.hpp"

#include <QFileInfo>
#include <QFontDatabase>
#include <QKeySequence>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "velkor/theme/studio_symbol.hpp"

namespace velkor::library::view {

using theme::studio_symbol;

// ---------------------------------------------------------------- Up Next rows

int PlayerBarUpNextModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PlayerBarUpNextModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
        case TrackIDRole:
            return r.id.toString(QUuid::WithoutBraces);
        case NumberRole:
            return index.row() + 1;
        case TitleRole:
            return r.title;
        case ArtistRole:
            return r.artist;
        case HasArtistRole:
            return !r.artist.isEmpty();
        case DurationTextRole:
            return r.durationText;
        default:
            return {};
    }
}

QHash<int, QByteArray> PlayerBarUpNextModel::roleNames() const {
    return {{TrackIDRole, "trackID"},     {NumberRole, "number"},
            {TitleRole, "title"},         {ArtistRole, "artist"},
            {HasArtistRole, "hasArtist"}, {DurationTextRole, "durationText"}};
}

// The same ids in the same order are updated row by row; anything else resets the model. With ids
// A, B unchanged and a new title for B, only row 1 is reported; losing A is a reset.
void PlayerBarUpNextModel::setRows(std::vector<Row> rows) {
    // This form of equal compares the lengths as well, so the loop below can use one index for
    // both lists.
    const bool sameIDs = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                    [](const Row& a, const Row& b) { return a.id == b.id; });
    if (!sameIDs) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows_[i] == rows[i]) continue;
        rows_[i] = std::move(rows[i]);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

// ---------------------------------------------------------------- the presenter

PlayerBarPresenter::PlayerBarPresenter(QObject* parent) : QObject(parent) {}

PlayerBarPresenter::~PlayerBarPresenter() {
    // QObject would drop these links only in its own destructor, after the members that refresh
    // uses are gone.
    for (auto& c : connections_)
        disconnect(c);
}

// Minutes are not split into hours: 3725.9 gives 62:05.
QString PlayerBarPresenter::formatDuration(double seconds) {
    // Whole seconds an int holds; anything else is no time a player reports.
    if (!std::isfinite(seconds) || seconds < 0 ||
        seconds >= double(std::numeric_limits<int>::max()))
        return QStringLiteral("0:00");
    // The range check has to come first, as converting a double that does not fit the integer is
    // undefined.
    const long long whole = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Null is accepted: connectStores then skips the player, and read leaves the player's values at
// their defaults.
void PlayerBarPresenter::setPlayer(player::AudioPlayer* player) {
    if (player == player_) return;
    player_ = player;
    connectStores();
    emit storesChanged();
    refresh();
}

void PlayerBarPresenter::setQueue(player::PlaybackQueue* queue) {
    if (queue == queue_) return;
    queue_ = queue;
    connectStores();
    emit storesChanged();
    // The rows are filled first, so a new count announced by refresh finds them ready.
    refreshUpNextRows();
    refresh();
}

// Drops the links of both stores and makes them anew, so replacing one store never connects the
// other twice.
void PlayerBarPresenter::connectStores() {
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    auto on = [this](auto* sender, auto signal) {
        connections_.push_back(connect(sender, signal, this, &PlayerBarPresenter::refresh));
    };
    if (player_) {
        // A braced list needs one common type, so a signal with other parameters cannot join it
        // and needs its own call to the helper.
        for (auto s : {&player::AudioPlayer::isPlayingChanged, &player::AudioPlayer::currentURLChanged,
                       &player::AudioPlayer::currentTimeChanged, &player::AudioPlayer::nowPlayingChanged,
                       &player::AudioPlayer::volumeChanged, &player::AudioPlayer::durationChanged})
            on(player_.data(), s);
        // Queued, so refresh runs from the event loop once the player's destruction is over and
        // not in the middle of it.
        connections_.push_back(connect(player_.data(), &QObject::destroyed, this,
                                       &PlayerBarPresenter::refresh, Qt::QueuedConnection));
    }
    if (queue_) {
        for (auto s : {&player::PlaybackQueue::shuffleEnabledChanged, &player::PlaybackQueue::repeatModeChanged,
                       &player::PlaybackQueue::hasNextChanged, &player::PlaybackQueue::hasPreviousChanged,
                       &player::PlaybackQueue::upNextChanged, &player::PlaybackQueue::currentIndexChanged})
            on(queue_.data(), s);
        // Whether the queue is empty decides the previous and next buttons.
        QAbstractItemModel* q = queue_->queueModel();
        on(q, &QAbstractItemModel::modelReset);
        on(q, &QAbstractItemModel::rowsInserted);
        on(q, &QAbstractItemModel::rowsRemoved);
        on(q, &QAbstractItemModel::dataChanged);
        // The second slot on this signal. Slots run in the order they were connected: refresh
        // takes the new count, then the rows follow.
        connections_.push_back(connect(queue_.data(), &player::PlaybackQueue::upNextChanged, this,
                                       &PlayerBarPresenter::refreshUpNextRows));
    }
}

// Starts from a fresh Faces each time, so a store that is not set leaves its part at the defaults
// and nothing of the former one stays behind.
PlayerBarPresenter::Faces PlayerBarPresenter::read() const {
    Faces f;
    if (player_) {
        f.duration = player_->duration();
        const double position = isSeeking_ ? seekPosition_ : player_->currentTime();
        f.shownPosition = position;
        // An unknown length of 0 gives no progress instead of a division by zero; 30 s of 120 s
        // gives 0.25.
        f.progress = f.duration > 0 ? position / f.duration : 0;
        // The label keeps the player's own position, also during a drag.
        f.timeText = formatDuration(player_->currentTime()) + QStringLiteral(" / ") +
                     formatDuration(f.duration);
        f.fileURL = player_->currentURLValue();
        if (const auto& np = player_->nowPlaying()) {
            f.hasNowPlaying = true;
            f.title = np->title;
            f.artist = np->artist;
            f.album = np->album;
            // Asked of the file system at every change, as the bar redraws.
            if (np->artworkURL && np->artworkURL->isLocalFile() &&
                QFileInfo::exists(np->artworkURL->toLocalFile()))
                f.artwork = *np->artworkURL;
        }
        f.isPlaying = player_->isPlaying();
        f.volume = player_->volume();
    }
    if (queue_) {
        f.shuffleOn = queue_->shuffleEnabled();
        f.repeat = queue_->repeatMode();
        const bool empty = queue_->queue().empty();
        // Any track in the queue is enough: both buttons stay enabled at the first and at the last
        // track.
        f.previousEnabled = queue_->hasPrevious() || !empty;
        f.nextEnabled = queue_->hasNext() || !empty;
        f.upNextCount = queue_->upNextModel()->rowCount();
    }
    return f;
}

void PlayerBarPresenter::refresh() {
    const Faces n = read();
    // The new values are in place before the first signal, so a slot that reads any property sees
    // the whole new state. A tick of the playing time alone emits just positionChanged.
    const Faces o = std::exchange(f_, n);
    if (n.duration != o.duration || n.shownPosition != o.shownPosition ||
        n.progress != o.progress || n.timeText != o.timeText)
        emit positionChanged();
    if (n.fileURL != o.fileURL) emit fileChanged();
    if (n.hasNowPlaying != o.hasNowPlaying || n.title != o.title || n.artist != o.artist ||
        n.album != o.album)
        emit titlesChanged();
    if (n.artwork != o.artwork) emit artworkChanged();
    if (n.isPlaying != o.isPlaying || n.shuffleOn != o.shuffleOn || n.repeat != o.repeat ||
        n.previousEnabled != o.previousEnabled || n.nextEnabled != o.nextEnabled)
        emit transportChanged();
    if (n.volume != o.volume) emit volumeChanged();
    if (n.upNextCount != o.upNextCount) emit upNextChanged();
    // The popover goes with its button.
    if (n.upNextCount == 0) setShowUpNext(false);
}

// Shows at most maxRows tracks, while upNextCount in read counts the queue's whole list. A track
// without an artist gets an empty text, which HasArtistRole reports as false.
void PlayerBarPresenter::refreshUpNextRows() {
    std::vector<PlayerBarUpNextModel::Row> rows;
    if (queue_) {
        // The cast is unchecked and relies on the queue handing out a TrackListModel here.
        const auto& up = static_cast<player::TrackListModel*>(queue_->upNextModel())->tracks();
        const size_t n = std::min(up.size(), size_t(PlayerBarUpNextModel::maxRows));
        rows.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Track& t = up[i];
            rows.push_back({t.id, QString::fromStdString(t.title),
                            QString::fromStdString(t.artist.value_or("")),
                            formatDuration(t.duration)});
        }
    }
    upNext_.setRows(std::move(rows));
}

// With both shown this reads "Nova — Live", with the album alone "— Live".
QString PlayerBarPresenter::detailText() const {
    QStringList parts;
    if (showsArtist()) parts << f_.artist;
    if (showsAlbum()) parts << QStringLiteral("—") << f_.album;
    return parts.join(' ');
}

QString PlayerBarPresenter::playPauseSymbol() const {
    return f_.isPlaying ? QLatin1String(studio_symbol("pause.fill"))
                        : QLatin1String(studio_symbol("play.fill"));
}

QString PlayerBarPresenter::playPauseHelp() const {
    return f_.isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString PlayerBarPresenter::shuffleHelp() const {
    return f_.shuffleOn ? QStringLiteral("Shuffle On") : QStringLiteral("Shuffle Off");
}

QString PlayerBarPresenter::repeatSymbol() const {
    // Off and all share one symbol; repeatHelp is what tells them apart in words.
    return f_.repeat == player::PlaybackQueue::RepeatMode::one ? QLatin1String(studio_symbol("repeat.1"))
                                                       : QLatin1String(studio_symbol("repeat"));
}

QString PlayerBarPresenter::repeatHelp() const {
    // Off leaves the switch for the shared return, which also answers for a value outside the
    // enum.
    switch (f_.repeat) {
        case player::PlaybackQueue::RepeatMode::all:
            return QStringLiteral("Repeat: All");
        case player::PlaybackQueue::RepeatMode::one:
            return QStringLiteral("Repeat: One");
        case player::PlaybackQueue::RepeatMode::off:
            break;
    }
    return QStringLiteral("Repeat: Off");
}

QString PlayerBarPresenter::fixedFontFamily() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString PlayerBarPresenter::previousHelp() {
    return QStringLiteral("Previous Track (%1)")
        .arg(QKeySequence(QString::fromLatin1(previousTrackKeys))
                 .toString(QKeySequence::NativeText));
}

QString PlayerBarPresenter::nextHelp() {
    return QStringLiteral("Next Track (%1)")
        .arg(QKeySequence(QString::fromLatin1(nextTrackKeys)).toString(QKeySequence::NativeText));
}

void PlayerBarPresenter::setVolume(double volume) {
    // NaN must be turned away here, since clamp would let it through. The value shown is not
    // touched: it follows when the player signals its new volume.
    if (!player_ || !std::isfinite(volume)) return;
    player_->setVolume(std::clamp(volume, 0.0, 1.0));
}

QString PlayerBarPresenter::volumeText() const {
    // Truncated towards zero: 0.999 is 99 %. A little slack for the binary
    // fraction, so 0.7 reads 70 % and not 69 %.
    const double percent = std::clamp(f_.volume, 0.0, 1.0) * 100;
    // 0.29 times 100 comes out just below 29, and floor alone would make it 28.
    return QString::number(static_cast<int>(std::floor(percent + 1e-9))) + QLatin1Char('%');
}

QString PlayerBarPresenter::volumeSymbol() const {
    // Compares the volume itself and not its text: 0.004 reads 0% but still has the wave symbol.
    return f_.volume == 0 ? QLatin1String(studio_symbol("speaker.slash.fill"))
                          : QLatin1String(studio_symbol("speaker.wave.2.fill"));
}

void PlayerBarPresenter::setShowUpNext(bool show) {
    // With nothing up next a request to show becomes a request to hide, so toggleUpNext cannot
    // open an empty popover.
    if (show && f_.upNextCount == 0) show = false;
    if (show == showUpNext_) return;
    showUpNext_ = show;
    emit showUpNextChanged();
}

// The one place that changes the seek state. The refresh at the end moves the shown position, as
// read prefers the seek position while the flag is set.
void PlayerBarPresenter::setSeeking(bool seeking, double position) {
    if (seeking == isSeeking_ && position == seekPosition_) return;
    isSeeking_ = seeking;
    seekPosition_ = position;
    emit seekingChanged();
    refresh();
}

// Only the shown position moves during the drag; the player is told in seekReleased. At x 150 of a
// width of 600, a 240 s track shows 60 s. A width of zero counts as the start.
void PlayerBarPresenter::seekChanged(double x, double width) {
    // The control's own width: its right edge is the end, whatever the screen.
    double fraction = 0;
    if (width > 0 && std::isfinite(x) && std::isfinite(width))
        fraction = std::clamp(x / width, 0.0, 1.0);
    setSeeking(true, fraction * f_.duration);
}

void PlayerBarPresenter::sliderMoved(double seconds) {
    // The upper bound is kept at 0 or more because clamp requires its bounds in order. A value
    // that is not finite goes to the start.
    const double s =
        std::isfinite(seconds) ? std::clamp(seconds, 0.0, std::max(f_.duration, 0.0)) : 0.0;
    setSeeking(true, s);
}

void PlayerBarPresenter::seekReleased() {
    if (!isSeeking_) return;
    // With nothing loaded the player's seek does nothing.
    if (player_) player_->seek(seekPosition_);
    // The flag falls after the seek, so the refresh in here reads the player's time when the seek
    // has already been asked for. The other way round the bar would first show the old position.
    setSeeking(false, seekPosition_);
}

void PlayerBarPresenter::toggleShuffle() {
    if (queue_) queue_->toggleShuffle();
}

void PlayerBarPresenter::previous() {
    if (queue_) queue_->skipToPrevious();
}

void PlayerBarPresenter::playPause() {
    // Asks the player itself and not the stored values, so the choice rests on its state at the
    // click.
    if (!player_) return;
    if (player_->isPlaying())
        player_->pause();
    else
        player_->play();
}

void PlayerBarPresenter::next() {
    if (queue_) queue_->skipToNext();
}

void PlayerBarPresenter::cycleRepeat() {
    if (queue_) queue_->cycleRepeatMode();
}

void PlayerBarPresenter::stop() {
    if (player_) player_->stop();
}

void PlayerBarPresenter::toggleUpNext() {
    setShowUpNext(!showUpNext_);
}

}  // namespace velkor::library::view
