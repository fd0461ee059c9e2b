#pragma once
// The show's music: which file to play from the run folder, the show's own copy of
// the embedded music ("amor"), and the player that loops it.
#include <QByteArray>
#include <QString>

#include <memory>

namespace amor {
class Trace;
}

namespace amor::show {

// What start-up decided to play and what it wrote to do so.
struct MusicPlan {
    QString playPath;      // the file handed to the player
    bool userMusic = false; // "music" or "music.mp3" from the run folder
    // The run folder's "amor" belongs to this run: it was absent or held exactly the
    // embedded music (a copy left by an interrupted run), and was written now.
    bool ownAmor = false;
    // A foreign "amor" (not written by the show) is left alone; the embedded music
    // then plays from this private temporary file instead, removed at the end.
    QString privateCopy;
};

// Chooses the music:
//  - "music" in the run folder (a file or a folder of that name) plays first;
//  - otherwise "music.mp3";
//  - otherwise the embedded music, written to run folder + "/amor". When "amor"
//    already exists and differs from the embedded music it is someone else's file:
//    it is neither overwritten nor deleted, and the embedded music is written to a
//    private temporary file instead.
// Writes go through a temporary file and a rename, so "amor" is either complete or
// absent. Traces the write ("file") as it happens.
MusicPlan ChooseMusic(const QString &runDir, const QByteArray &embedded, Trace *trace);

// Removes what ChooseMusic wrote: the run folder's "amor" only when this run wrote
// it and it still holds the embedded music, and the private copy. A missing file is
// not an error.
void ReleaseMusic(const MusicPlan &plan, const QByteArray &embedded, Trace *trace);

// Plays one file in an endless loop; any playback error is final and silent.
class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;
    virtual void play(const QString &path) = 0;
    virtual void stop() = 0;
};

// QMediaPlayer (gstreamer) with an audio output.
std::unique_ptr<MusicPlayer> MakeMediaPlayer();
// Plays nothing (headless rendering and tests).
std::unique_ptr<MusicPlayer> MakeSilentPlayer();

// The embedded music (empty when the program carries none).
QByteArray EmbeddedMusic();

} // namespace amor::show
