#include "platform/Sound.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"

namespace platform {

namespace {

// The longest a sound may take to start before it counts as unplayable, and
// the longest it may play before the next one follows regardless.
constexpr int StartTimeoutMs = 5000;
constexpr int PlayTimeoutMs = 60000;

class TSoundQueue : public QObject {
public:
    bool Busy() const { return busy_; }

    bool Start(const std::vector<std::string>& files) {
        if (busy_) return false;
        // Without a sound device there is nothing to play.
        if (QMediaDevices::defaultAudioOutput().isNull()) return false;
        for (const auto& f : files)
            if (!f.empty()) queue_.push_back(f);
        if (queue_.empty()) return false;
        busy_ = true;
        PlayNext();
        return true;
    }

private:
    void PlayNext() {
        Finish();
        while (!queue_.empty()) {
            const std::string file = queue_.front();
            queue_.pop_front();
            // Looked at and played from its folder as held (a sound in the
            // program folder), whatever is at its name by now; the name is
            // kept while the sound plays.
            struct stat st {};
            if (!StatPath(file, st) || !S_ISREG(st.st_mode)) continue;
            source_ = std::make_unique<TFolderPath>(file);
            std::string openable = source_->Openable();
            if (openable.front() != '/') {
                char here[4096];
                if (!::getcwd(here, sizeof here)) continue;
                openable = std::string(here) + "/" + openable;
            }
            effect_ = new QSoundEffect(this);
            QSoundEffect* effect = effect_;
            started_ = false;
            connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
                if (effect == effect_ && effect->status() == QSoundEffect::Error) Next();
            });
            connect(effect, &QSoundEffect::playingChanged, this, [this, effect] {
                if (effect != effect_) return;
                if (effect->isPlaying())
                    started_ = true;
                else if (started_)
                    Next();
            });
            effect->setSource(QUrl::fromLocalFile(QString::fromStdString(openable)));
            effect->play();
            // A sound that never starts (a file it cannot read) is skipped; one
            // that never reports its end is followed after a while.
            QTimer::singleShot(StartTimeoutMs, this, [this, effect] {
                if (effect == effect_ && !started_) Next();
            });
            QTimer::singleShot(PlayTimeoutMs, this, [this, effect] {
                if (effect == effect_) Next();
            });
            return;
        }
        busy_ = false;
    }

    // Leaves the signal handler before the effect goes.
    void Next() {
        QTimer::singleShot(0, this, [this] { PlayNext(); });
    }

    void Finish() {
        if (effect_) {
            effect_->disconnect(this);
            effect_->stop();
            effect_->deleteLater();
            effect_ = nullptr;
        }
    }

    std::deque<std::string> queue_;
    QPointer<QSoundEffect> effect_;
    std::unique_ptr<TFolderPath> source_;  // the playing sound's name
    bool started_ = false;
    bool busy_ = false;
};

TSoundQueue* Queue() {
    static QPointer<TSoundQueue> queue;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    if (!queue) queue = new TSoundQueue;
    queue->setParent(app);
    return queue;
}

}  // namespace

bool PlaySounds(const std::vector<std::string>& files) {
    TSoundQueue* queue = Queue();
    return queue && queue->Start(files);
}

bool IsPlayingSounds() {
    TSoundQueue* queue = Queue();
    return queue && queue->Busy();
}

}  // namespace platform
